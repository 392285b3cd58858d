// A text node (CDATA sections read from a file become text nodes too).
#pragma once

#include "KOVAPlatformExport.h"
#include "QELIDOMNode.h"

class KOVA_PLATFORM_API QELIDOMText : public QELIDOMNode {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMText"; }
    static bool Accepts(qel_detail::Kind kind) noexcept {
        return kind == qel_detail::Kind::Text || kind == qel_detail::Kind::CDataSection;
    }

    int getData(QELUnicodeString& text) const { return getNodeValue(text); }

protected:
    using QELIDOMNode::QELIDOMNode;
    ~QELIDOMText() = default;
};
