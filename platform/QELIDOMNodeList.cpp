#include "QELIDOMNodeList.h"

#include "DomNodes.h"

using namespace qel_detail;

int QELIDOMNodeList::getLength(unsigned int& length) const {
    const auto* self = static_cast<const DomNodeList*>(this);
    length = DomDocument::From(this)->ChildCount(self->_parent);
    return QEL_OK;
}

int QELIDOMNodeList::item(unsigned int index, QELIDOMNode_var& node) const {
    const auto* self = static_cast<const DomNodeList*>(this);
    DomDocument* doc = DomDocument::From(this);
    if (index >= doc->ChildCount(self->_parent)) return QEL_E_INDEX;
    ChildSpan span;
    if (!doc->Children(self->_parent, span)) return QEL_E_FAIL;
    node = QELIDOMNode_var(span.items[index]);
    return QEL_OK;
}

namespace {

// The first element named `atom` among `children`, or `count`.
inline std::uint32_t FindNamed(QELIDOMNode* const* children, std::uint32_t from, std::uint32_t count,
                               const Atom* atom) noexcept {
    for (std::uint32_t i = from; i < count; ++i) {
        const QELIDOMNode* node = children[i];
        if (node->GetKind() == Kind::Element && AsElement(node)->Name() == atom) return i;
    }
    return count;
}

}  // namespace

int QELIDOMNodeList::findElement(unsigned int from, unsigned int to, std::string_view tagName,
                                 unsigned int& index, QELIDOMElement_var& element) const {
    const auto* self = static_cast<const DomNodeList*>(this);
    const DomDocument* doc = DomDocument::FromPaged(this);  // lists live in node pages
    const QELIDOMNode* parent = self->_parent;
    const std::uint32_t count = doc->ChildCount(parent);
    const unsigned int end = to < count ? to : count;
    const Atom* atom = from < end ? doc->FindAtom(tagName) : nullptr;
    if (atom != nullptr) {
        // An iterator calls this once per match: an element's children are
        // taken here rather than through the document's call for any
        // parent, and a compact element's as it keeps them (the child at
        // 2k + 1 is its kept child k: the others are indentation).
        if (parent->GetKind() == Kind::Element) {
            const DomElement* e = AsElement(parent);
            if (e->IsCompact()) {
                const std::uint32_t k = FindNamed(e->KeptChildren(), from / 2, end / 2, atom);
                if (k < end / 2) {
                    index = 2 * k + 1;
                    element.Reset(AsElement(e->KeptChildren()[k]));
                    return QEL_OK;
                }
            } else if (const std::uint32_t i = FindNamed(e->Children(), from, end, atom); i < end) {
                index = i;
                element.Reset(AsElement(e->Children()[i]));
                return QEL_OK;
            }
        } else {
            const ChildSpan top = doc->TopLevel();
            if (const std::uint32_t i = FindNamed(top.items, from, end, atom); i < end) {
                index = i;
                element.Reset(AsElement(top.items[i]));
                return QEL_OK;
            }
        }
    }
    if (from < to && to > count) {
        index = from > count ? from : count;
        return QEL_E_INDEX;
    }
    index = to;
    return QEL_OK;
}
