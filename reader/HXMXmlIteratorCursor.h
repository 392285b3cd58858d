// The input iterator behind range-based for over HXMXmlChildIterator and
// HXMXmlAttributeIterator, built on their Next and Current: begin() calls
// Next, so a range consumes the iterator it walks, which must outlive it.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

template <class Owner, class Value>
class HXMXmlIteratorCursor {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value*;
    using reference = Value;

    // Keeps the node an `it++` stepped past, for `*it++`.
    class Previous {
    public:
        explicit Previous(Value node) noexcept : _node(std::move(node)) {}
        Value operator*() const noexcept { return _node; }

    private:
        Value _node;
    };

    HXMXmlIteratorCursor() noexcept = default;  // the end
    explicit HXMXmlIteratorCursor(Owner& owner) : _owner(&owner) { Step(); }

    Value operator*() const { return _owner->Current(); }
    HXMXmlIteratorCursor& operator++() {
        Step();
        return *this;
    }
    Previous operator++(int) {
        Previous previous(_owner->Current());
        Step();
        return previous;
    }
    friend bool operator==(const HXMXmlIteratorCursor& a, const HXMXmlIteratorCursor& b) noexcept {
        return a._owner == b._owner;
    }
    friend bool operator!=(const HXMXmlIteratorCursor& a, const HXMXmlIteratorCursor& b) noexcept {
        return a._owner != b._owner;
    }

private:
    void Step() {
        if (!_owner->Next()) _owner = nullptr;
    }

    Owner* _owner = nullptr;  // null at the end
};
