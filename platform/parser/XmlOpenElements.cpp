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

bool OpenElements::NextSegment(std::size_t recordSize) noexcept {
    Segment* next = _spare;
    if (next == nullptr || next->size - sizeof(Segment) < recordSize) {
        if (recordSize > ~std::size_t{0} / 2) return false;
        const std::size_t size = std::max(_nextSize, WholePages(sizeof(Segment) + recordSize));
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
    _segment = next;
    _begin = reinterpret_cast<char*>(next) + sizeof(Segment);
    _top = _begin;
    _end = reinterpret_cast<char*>(next) + next->size;
    return true;
}

void OpenElements::PreviousSegment() noexcept {
    KOVA_ASSERT(_segment != nullptr && _top == _begin);
    Segment* emptied = _segment;
    _segment = emptied->previous;
    _top = emptied->previousTop;
    if (_segment == nullptr) {
        _begin = _local;
        _end = _local + sizeof _local;
    } else {
        _begin = reinterpret_cast<char*>(_segment) + sizeof(Segment);
        _end = reinterpret_cast<char*>(_segment) + _segment->size;
    }
    if (_spare != nullptr) GivePages(reinterpret_cast<char*>(_spare), _spare->size);
    _spare = emptied;
}

}  // namespace qel_detail::xml
