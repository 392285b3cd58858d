#include "QELIDOMNodeList.h"

#include "DomNodes.h"
#include "Inlining.h"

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

// The first element named `atom` among `children` from `from`, or `count`.
inline std::uint32_t FindNamed(QELIDOMNode* const* children, std::uint32_t from, std::uint32_t count,
                               const Atom* atom) noexcept {
    for (std::uint32_t i = from; i < count; ++i) {
        const QELIDOMNode* node = children[i];
        if (node->GetKind() == Kind::Element && AsElement(node)->Name() == atom) return i;
    }
    return count;
}

// The position of the first element named `atom` among the children of
// `parent` from `from` up to `end`, which `found` then holds; `end` when
// none is. A compact element's are taken as it keeps them: its child at
// 2k + 1 is its kept child k, the others are indentation.
inline unsigned FindNamedChild(const DomDocument* doc, const QELIDOMNode* parent, unsigned from, unsigned end,
                               const Atom* atom, QELIDOMNode*& found) noexcept {
    QELIDOMNode* const* items;
    if (parent->GetKind() == Kind::Element) {
        const DomElement* e = AsElement(parent);
        // A value's inline text is no element.
        if (e->HoldsInlineText()) return end;
        items = e->KeptChildren();
        if (e->IsCompact()) {
            const std::uint32_t k = FindNamed(items, from / 2, end / 2, atom);
            if (k >= end / 2) return end;
            found = items[k];
            return 2 * k + 1;
        }
    } else {
        items = doc->TopLevel().items;
    }
    const std::uint32_t i = FindNamed(items, from, end, atom);
    if (i < end) found = items[i];
    return i;
}

// findElement's answer when no item matches.
inline int NoMatch(unsigned from, unsigned to, unsigned count, unsigned& index) noexcept {
    if (from < to && to > count) {
        index = from > count ? from : count;
        return QEL_E_INDEX;
    }
    index = to;
    return QEL_OK;
}

// Out of line, and reached by tail calls, so that findElement's common
// path makes no call and saves no registers.
KOVA_NOINLINE int Match(unsigned at, QELIDOMNode* node, unsigned& index,
                        QELIDOMElement_var& element) noexcept {
    index = at;
    element.Reset(AsElement(node));
    return QEL_OK;
}

// findElement for every list and tag: its common case aside, what
// findElement does.
KOVA_NOINLINE int FindElementGeneral(const QELIDOMNodeList* list, unsigned from, unsigned to,
                                     std::string_view tagName, unsigned& index,
                                     QELIDOMElement_var& element) noexcept {
    const DomDocument* doc = DomDocument::FromPaged(list);  // lists live in node pages
    const QELIDOMNode* parent = static_cast<const DomNodeList*>(list)->_parent;
    const std::uint32_t count = doc->ChildCount(parent);
    const unsigned end = to < count ? to : count;
    if (from >= end) return NoMatch(from, to, count, index);
    if (const Atom* atom = doc->FindAtom(tagName)) {
        QELIDOMNode* found = nullptr;
        const unsigned at = FindNamedChild(doc, parent, from, end, atom, found);
        if (at < end) return Match(at, found, index, element);
    }
    return NoMatch(from, to, count, index);
}

}  // namespace

int QELIDOMNodeList::findElement(unsigned int from, unsigned int to, std::string_view tagName,
                                 unsigned int& index, QELIDOMElement_var& element) const {
    // An iterator calls this once per match, with one of the document's
    // few tags, on an element of few attributes whose children it keeps as
    // nodes: that case here with no call but the match's, everything else
    // in FindElementGeneral.
    const QELIDOMNode* parent = static_cast<const DomNodeList*>(this)->_parent;
    if (parent == nullptr || parent->GetKind() != Kind::Element || tagName.size() > 16)
        return FindElementGeneral(this, from, to, tagName, index, element);
    const DomElement* e = AsElement(parent);
    if (e->HasWideAttributes() || e->HoldsInlineText())
        return FindElementGeneral(this, from, to, tagName, index, element);
    const std::uint32_t count = e->ChildCount();
    const unsigned int end = to < count ? to : count;
    const Atom* atom = DomDocument::FromPaged(this)->FindRecentAtom(tagName);  // lists live in node pages
    if (from >= end || atom == nullptr) return FindElementGeneral(this, from, to, tagName, index, element);
    QELIDOMNode* const* items = e->KeptChildren();
    if (e->IsCompact()) {
        // Its child at 2k + 1 is its kept child k, the others indentation.
        const std::uint32_t k = FindNamed(items, from / 2, end / 2, atom);
        if (k < end / 2) return Match(2 * k + 1, items[k], index, element);
    } else {
        const std::uint32_t i = FindNamed(items, from, end, atom);
        if (i < end) return Match(i, items[i], index, element);
    }
    return NoMatch(from, to, count, index);
}
