// Walks the attributes of one element in the order they were set (document
// order for a parsed file), sharing its attribute map and current attribute by
// counted reference; a copy continues on its own from the same position.
//
//   HXMXmlAttributeIterator attributes(element);
//   while (attributes.Next()) Use(attributes.Current());
//   for (QELIDOMAttr_var attribute : HXMXmlAttributeIterator(element)) Use(attribute);
#pragma once

#include "HXMXmlExport.h"
#include "HXMXmlIteratorCursor.h"

#include "QELIDOMAttr.h"
#include "QELIDOMElement.h"
#include "QELIDOMNamedNodeMap.h"

class KOVAHXMXML_API HXMXmlAttributeIterator {
public:
    // Takes the attribute map and its length once, now: attributes set
    // later are not visited. A null element raises QELNullReferenceError.
    // Implicit, so that `HXMXmlAttributeIterator attributes = element;`
    // builds.
    HXMXmlAttributeIterator(QELIDOMElement_var element);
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

    // Range-based for over the attributes still ahead: a range consumes this
    // iterator, which must outlive it.
    using Cursor = HXMXmlIteratorCursor<HXMXmlAttributeIterator, QELIDOMAttr_var>;
    Cursor begin() { return Cursor(*this); }
    Cursor end() noexcept { return Cursor(); }

private:
    QELIDOMNamedNodeMap_var _attributes;
    QELIDOMAttr_var _current;
    unsigned int _attributeCount;
    unsigned int _position;
};
