#include "HXMXmlChildIterator.h"

#include <utility>

// The interface takes the element by value.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
HXMXmlChildIterator::HXMXmlChildIterator(QELIDOMElement_var element, QELUnicodeString tagName)
    : _tagName(), _childNodes(), _current(), _childCount(0), _position(0) {
    element->getChildNodes(_childNodes);
    _childNodes->getLength(_childCount);
    _tagName = std::move(tagName);
}

HXMXmlChildIterator::HXMXmlChildIterator(const HXMXmlChildIterator& other) = default;
HXMXmlChildIterator& HXMXmlChildIterator::operator=(const HXMXmlChildIterator& other) = default;
HXMXmlChildIterator::~HXMXmlChildIterator() = default;

bool HXMXmlChildIterator::Next() {
    if (_position >= _childCount) {
        _current = nullptr;
        return false;
    }
    // The list compares the interned tags; no name is copied per child. The
    // match goes straight into _current, which then moves from one child to
    // the next of the same document without touching its count.
    unsigned int index = _childCount;
    if (_childNodes->findElement(_position, _childCount, _tagName.View(), index, _current) == QEL_E_INDEX) {
        // The list lost children since construction: the child at `index`
        // is gone, and asking a missing child for its type raises the
        // null-reference error, as it does for any missing node.
        _current = nullptr;
        _position = index + 1;
        const QELIDOMNode_var missing;
        unsigned short type = 0;
        missing->getNodeType(type);
    }
    // A match sets `index` below the end; no match leaves _current as it was.
    if (index >= _childCount) {
        _current = nullptr;
        _position = _childCount;
        return false;
    }
    _position = index + 1;
    return true;
}

QELIDOMElement_var HXMXmlChildIterator::Current() const {
    return _current;
}

int HXMXmlChildIterator::GetAllChildrenCount() const {
    return static_cast<int>(_childCount);
}
