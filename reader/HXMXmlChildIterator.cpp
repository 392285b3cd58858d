#include "HXMXmlChildIterator.h"

#include <utility>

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
    _current = nullptr;
    if (_position >= _childCount) return false;
    // The list compares the interned tags; no name is copied per child.
    QELIDOMElement_var found;
    unsigned int index = _childCount;
    if (_childNodes->findElement(_position, _childCount, _tagName.View(), index, found) == QEL_E_INDEX) {
        // The list lost children since construction: the child at `index`
        // is gone, and asking a missing child for its type raises the
        // null-reference error, as it does for any missing node.
        _position = index + 1;
        const QELIDOMNode_var missing;
        unsigned short type = 0;
        missing->getNodeType(type);
    }
    _position = found != nullptr ? index + 1 : _childCount;
    _current = std::move(found);
    return _current != nullptr;
}

QELIDOMElement_var HXMXmlChildIterator::Current() const {
    return _current;
}

int HXMXmlChildIterator::GetAllChildrenCount() const {
    return static_cast<int>(_childCount);
}
