/*
 * Walks an attribute map by index: the constructor fixes the map and its length, and each Next
 * advances the position until an attribute node becomes the current one.
 */
#include "HXMXmlAttributeIterator.h"

// The interface takes the element by value.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
HXMXmlAttributeIterator::HXMXmlAttributeIterator(QELIDOMElement_var element)
    : _attributes(), _current(), _attributeCount(0), _position(0) {
    element->getAttributes(_attributes);
    // Without a map the count stays 0, so Next never enters its loop and never dereferences the
    // null map.
    if (_attributes != nullptr) _attributes->getLength(_attributeCount);
}

HXMXmlAttributeIterator::HXMXmlAttributeIterator(const HXMXmlAttributeIterator& other) = default;
HXMXmlAttributeIterator& HXMXmlAttributeIterator::operator=(const HXMXmlAttributeIterator& other) = default;
HXMXmlAttributeIterator::~HXMXmlAttributeIterator() = default;

bool HXMXmlAttributeIterator::Next() {
    _current = nullptr;
    QELIDOMNode_var entry;
    while (_position < _attributeCount) {
        entry = nullptr;  // so that a failed item shows as null, never as the last entry
        _attributes->item(_position, entry);
        // Advanced before the entry is examined, so if a null entry raises in getNodeType, the
        // following call resumes one past it.
        ++_position;
        unsigned short type = 0;
        entry->getNodeType(type);
        if (type == QEL_ATTRIBUTE_NODE) {
            _current = entry;
            break;
        }
    }
    return _current != nullptr;
}

QELIDOMAttr_var HXMXmlAttributeIterator::Current() const {
    return _current;
}

int HXMXmlAttributeIterator::GetAllChildrenCount() const {
    return static_cast<int>(_attributeCount);
}
