// Walks, in document order, the direct child elements of one element that
// bear one tag, sharing its child list and current child by counted
// reference; a copy continues on its own from the same position.
//
//   HXMXmlChildIterator parts(assembly, "Part");
//   while (parts.Next()) Use(parts.Current());
//   for (QELIDOMElement_var part : HXMXmlChildIterator(assembly, "Part")) Use(part);
#pragma once

#include "HXMXmlExport.h"

#include "QELIDOMElement.h"
#include "QELIDOMNodeList.h"
#include "QELUnicodeString.h"

#include <cstddef>
#include <iterator>
#include <utility>

class KOVAHXMXML_API HXMXmlChildIterator {
public:
    // Takes the child list and its length once, now: children appended
    // later are not visited. A null element raises QELNullReferenceError.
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

    // Range-based for over the matches still ahead, built on Next and
    // Current: begin() calls Next, so a range consumes this iterator.
    class Cursor {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QELIDOMElement_var;
        using difference_type = std::ptrdiff_t;
        using pointer = const QELIDOMElement_var*;
        using reference = QELIDOMElement_var;

        // Keeps the element an `it++` stepped past, for `*it++`.
        class Previous {
        public:
            explicit Previous(QELIDOMElement_var element) noexcept : _element(std::move(element)) {}
            QELIDOMElement_var operator*() const noexcept { return _element; }

        private:
            QELIDOMElement_var _element;
        };

        Cursor() noexcept = default;  // the end
        explicit Cursor(HXMXmlChildIterator& owner) : _owner(&owner) { Step(); }

        QELIDOMElement_var operator*() const { return _owner->Current(); }
        Cursor& operator++() {
            Step();
            return *this;
        }
        Previous operator++(int) {
            Previous previous(_owner->Current());
            Step();
            return previous;
        }
        friend bool operator==(const Cursor& a, const Cursor& b) noexcept { return a._owner == b._owner; }
        friend bool operator!=(const Cursor& a, const Cursor& b) noexcept { return a._owner != b._owner; }

    private:
        void Step() {
            if (!_owner->Next()) _owner = nullptr;
        }

        HXMXmlChildIterator* _owner = nullptr;  // null at the end; the range outlives its cursors
    };

    Cursor begin() { return Cursor(*this); }
    Cursor end() noexcept { return Cursor(); }

private:
    QELUnicodeString _tagName;
    QELIDOMNodeList_var _childNodes;
    QELIDOMElement_var _current;
    unsigned int _childCount;
    unsigned int _position;
};
