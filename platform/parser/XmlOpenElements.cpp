/*
 * Moves the stack of open elements to another segment as nesting deepens and back as it unwinds.
 * PushRecord calls NextSegment when a record and its name do not fit, and Pop calls
 * PreviousSegment once the current segment has emptied. Both must leave _top, _bottom and _below
 * agreeing, since Depth is computed from them.
 */
#include "XmlOpenElements.h"

#include <algorithm>

namespace qel_detail::xml {

OpenElements::~OpenElements() {
    if (_spare != nullptr) GivePages(reinterpret_cast<char*>(_spare), _spare->size);
    while (_segment != nullptr) {
        Segment* previous = _segment->previous;
        GivePages(reinterpret_cast<char*>(_segment), _segment->size);
        _segment = previous;
    }
}

bool OpenElements::NextSegment(std::size_t nameSize) noexcept {
    // The header, the record that marks the segment's end, the record and
    // its name.
    constexpr std::size_t kOverhead = sizeof(Segment) + 2 * sizeof(Record);
    Segment* next = _spare;
    // Subtracting from the size, which is at least kOverhead, cannot wrap as adding to a huge
    // nameSize could.
    if (next == nullptr || next->size - kOverhead < nameSize) {
        if (nameSize > ~std::size_t{0} / 2) return false;
        const std::size_t size = std::max(_nextSize, WholePages(kOverhead + nameSize));
        bool reused = false;
        char* pages = TakePages(size, reused);
        if (pages == nullptr) return false;
        if (size == _nextSize) _nextSize = std::min(kLargestChunk, _nextSize * 2);
        next = reinterpret_cast<Segment*>(pages);
        next->size = size;
    } else {
        _spare = nullptr;
    }
    next->previous = _segment;
    next->previousTop = _top;
    // Depth() has to be read before _below and Start change what it counts.
    next->below = Depth();
    _below = next->below;
    _segment = next;
    Start(FirstRecord(next) - 1, reinterpret_cast<char*>(next) + next->size);
    return true;
}

void OpenElements::PreviousSegment() noexcept {
    KOVA_ASSERT(_segment != nullptr && _top == _bottom);
    Segment* emptied = _segment;
    _segment = emptied->previous;
    _top = emptied->previousTop;
    _bottom = _segment == nullptr ? _local + 1 : FirstRecord(_segment);
    _below = _segment == nullptr ? 0 : _segment->below;
    // A spare too small for a long name stays behind when a larger segment is taken, so one may
    // still be here.
    if (_spare != nullptr) GivePages(reinterpret_cast<char*>(_spare), _spare->size);
    _spare = emptied;
}

}  // namespace qel_detail::xml
