// An attribute node. It belongs to the element it is set on, if any.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELIDOMNode.h"

class KOVA_PLATFORM_API QELIDOMAttr : public QELIDOMNode {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMAttr"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::Attribute; }

    int getName(QELUnicodeString& name) const { return getNodeName(name); }
    int getValue(QELUnicodeString& value) const;
    // Refuses text that XML cannot carry (invalid UTF-8, control characters
    // other than tab, LF and CR, U+FFFE, U+FFFF) and keeps the old value.
    int setValue(const QELUnicodeString& value);

protected:
    using QELIDOMNode::QELIDOMNode;
    ~QELIDOMAttr() = default;
};
