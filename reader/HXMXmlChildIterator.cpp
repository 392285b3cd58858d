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
    QELIDOMNode_var child;
    QELUnicodeString name;
    while (_position < _childCount) {
        child = nullptr;  // so that a failed item shows as null, never as the last child
        _childNodes->item(_position, child);
        ++_position;
        unsigned short type = 0;
        child->getNodeType(type);
        if (type != QEL_ELEMENT_NODE) continue;
        child->getNodeName(name);
        if (name.Compare(_tagName) == QELUnicodeString::kIdentical) {
            _current = child;
            break;
        }
    }
    return _current != nullptr;
}

QELIDOMElement_var HXMXmlChildIterator::Current() const {
    return _current;
}

int HXMXmlChildIterator::GetAllChildrenCount() const {
    return static_cast<int>(_childCount);
}
