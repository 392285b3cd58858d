// Walks the attributes of one element in the order they were set (document
// order for a parsed file), sharing its attribute map and current attribute by
// counted reference; a copy continues on its own from the same position.
//
//   HXMXmlAttributeIterator attributes(element);
//   while (attributes.Next()) Use(attributes.Current());
//   for (QELIDOMAttr_var attribute : HXMXmlAttributeIterator(element)) Use(attribute);
#pragma once

#include "HXMXmlExport.h"

#include "QELIDOMAttr.h"
#include "QELIDOMElement.h"
#include "QELIDOMNamedNodeMap.h"

#include <cstddef>
#include <iterator>
#include <utility>

class KOVAHXMXML_API HXMXmlAttributeIterator {
public:
    // Takes the attribute map and its length once, now: attributes set
    // later are not visited. A null element raises QELNullReferenceError.
    explicit HXMXmlAttributeIterator(QELIDOMElement_var element);
    HXMXmlAttributeIterator(const HXMXmlAttributeIterator& other);
    HXMXmlAttributeIterator& operator=(const HXMXmlAttributeIterator& other);
    virtual ~HXMXmlAttributeIterator();

    // Moves to the next attribute. Gives false, and Current() null, once the
    // map is exhausted, and on every call after that.
    bool Next();
    // The attribute found by the last Next; null before the first and after
    // the last.
    QELIDOMAttr_var Current() const;
    // The number of attributes of the element; 0 when it gives no map.
    int GetAllChildrenCount() const;

    // Range-based for over the attributes still ahead, built on Next and
    // Current: begin() calls Next, so a range consumes this iterator.
    class Cursor {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QELIDOMAttr_var;
        using difference_type = std::ptrdiff_t;
        using pointer = const QELIDOMAttr_var*;
        using reference = QELIDOMAttr_var;

        // Keeps the attribute an `it++` stepped past, for `*it++`.
        class Previous {
        public:
            explicit Previous(QELIDOMAttr_var attribute) noexcept : _attribute(std::move(attribute)) {}
            QELIDOMAttr_var operator*() const noexcept { return _attribute; }

        private:
            QELIDOMAttr_var _attribute;
        };

        Cursor() noexcept = default;  // the end
        explicit Cursor(HXMXmlAttributeIterator& owner) : _owner(&owner) { Step(); }

        QELIDOMAttr_var operator*() const { return _owner->Current(); }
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

        HXMXmlAttributeIterator* _owner = nullptr;  // null at the end; the range outlives its cursors
    };

    Cursor begin() { return Cursor(*this); }
    Cursor end() noexcept { return Cursor(); }

private:
    QELIDOMNamedNodeMap_var _attributes;
    QELIDOMAttr_var _current;
    unsigned int _attributeCount;
    unsigned int _position;
};
