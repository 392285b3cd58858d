// A live, indexed view of a node's children: item(i) is O(1) and the view
// follows later changes of its parent.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELDOMFwd.h"

class KOVA_PLATFORM_API QELIDOMNodeList : public QELBaseUnknown {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMNodeList"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::NodeList; }

    int getLength(unsigned int& length) const;
    // The node at a 0-based index; QEL_E_INDEX and `node` unchanged past the end.
    int item(unsigned int index, QELIDOMNode_var& node) const;

protected:
    using QELBaseUnknown::QELBaseUnknown;
    ~QELIDOMNodeList() = default;
};

#include "QELIDOMNode.h"
