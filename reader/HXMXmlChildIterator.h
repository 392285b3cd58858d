// Walks, in document order, the direct child elements of one element that
// bear one tag, sharing its child list and current child by counted
// reference; a copy continues on its own from the same position.
//
//   HXMXmlChildIterator parts(assembly, "Part");
//   while (parts.Next()) Use(parts.Current());
//   for (QELIDOMElement_var part : HXMXmlChildIterator(assembly, "Part")) Use(part);
#pragma once

#include "HXMXmlExport.h"
#include "HXMXmlIteratorCursor.h"

#include "QELIDOMElement.h"
#include "QELIDOMNodeList.h"
#include "QELUnicodeString.h"

class KOVAHXMXML_API HXMXmlChildIterator {
public:
    // Takes the child list and its length once, now: children appended
    // later are not visited. A null element raises QELNullReferenceError.
    // The list itself stays live: when children are removed or moved away
    // while the iterator walks them, Next visits those still there and then
    // raises QELNullReferenceError at the first position past the shortened
    // list, as for any missing node. Walk a copy of what is to be moved.
    HXMXmlChildIterator(QELIDOMElement_var element, QELUnicodeString tagName);
    HXMXmlChildIterator(const HXMXmlChildIterator& other);
    HXMXmlChildIterator& operator=(const HXMXmlChildIterator& other);
    virtual ~HXMXmlChildIterator();

    // Moves to the next child element whose tag is identical to the wanted
    // one (letter case counts). Gives false, and Current() null, once the
    // list is exhausted, and on every call after that.
    virtual bool Next();
    // The child found by the last Next; null before the first and after the
    // last.
    QELIDOMElement_var Current() const;
    // The number of all child nodes of the element (text and comments
    // included), not of the matching ones.
    int GetAllChildrenCount() const;

    // Range-based for over the matches still ahead: a range consumes this
    // iterator, which must outlive it.
    using Cursor = HXMXmlIteratorCursor<HXMXmlChildIterator, QELIDOMElement_var>;
    Cursor begin() { return Cursor(*this); }
    Cursor end() noexcept { return Cursor(); }

private:
    QELUnicodeString _tagName;
    QELIDOMNodeList_var _childNodes;
    QELIDOMElement_var _current;
    unsigned int _childCount;
    unsigned int _position;
};
