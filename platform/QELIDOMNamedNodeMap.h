// A live, indexed view of an element's attributes, in the order they were
// set (document order for a parsed document).
#pragma once

#include "KOVAPlatformExport.h"
#include "QELDOMFwd.h"
#include "QELUnicodeString.h"

class KOVA_PLATFORM_API QELIDOMNamedNodeMap : public QELBaseUnknown {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMNamedNodeMap"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::NamedNodeMap; }

    int getLength(unsigned int& length) const;
    // The attribute at a 0-based index; QEL_E_INDEX and `node` unchanged past the end.
    int item(unsigned int index, QELIDOMNode_var& node) const;
    // The attribute of that name, or null (status 0) when there is none.
    int getNamedItem(const QELUnicodeString& name, QELIDOMNode_var& node) const;

protected:
    using QELBaseUnknown::QELBaseUnknown;
    ~QELIDOMNamedNodeMap() = default;
};

#include "QELIDOMNode.h"
