// A live, indexed view of a node's children: item(i) is O(1) and the view
// follows later changes of its parent.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELDOMFwd.h"

#include <string_view>

class KOVA_PLATFORM_API QELIDOMNodeList : public QELBaseUnknown {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMNodeList"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::NodeList; }

    int getLength(unsigned int& length) const;
    // The node at a 0-based index; QEL_E_INDEX and `node` unchanged past the
    // end, QEL_E_FAIL and `node` unchanged when memory runs out (see
    // QELIDOMNode::getFirstChild).
    int item(unsigned int index, QELIDOMNode_var& node) const;
    // The first element among the items from `from` up to, not including,
    // `to` whose tag is exactly `tagName`: QEL_OK, its index in `index` and
    // the element in `element`; when none is, QEL_OK, `to` in `index` and
    // `element` unchanged. When the list ends before `to` with no match,
    // QEL_E_INDEX and in `index` the first position past its end that was
    // asked for. Tags are interned, so this compares pointers
    // and builds no string, and a tag the document never held costs one
    // hash probe.
    int findElement(unsigned int from, unsigned int to, std::string_view tagName, unsigned int& index,
                    QELIDOMElement_var& element) const;

protected:
    using QELBaseUnknown::QELBaseUnknown;
    ~QELIDOMNodeList() = default;
};

#include "QELIDOMNode.h"
