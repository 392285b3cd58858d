// Internal: the parser's open elements, innermost last, each with its name
// and where its start tag is: first its offset in the document's text, whose
// line is counted only when it is asked for or before that text leaves the
// parser's window (ResolveLines), then the line. Records lie end to end in segments: the
// first inside the object, for the few dozen levels most documents nest,
// then whole pages (see Pages.h) taken as the nesting deepens. No
// record ever moves, so a nesting of any depth is never copied, and a
// thread's next deep parse takes the pages its last one gave back rather
// than fresh ones from the system.
#pragma once

#include "Assert.h"
#include "Bytes.h"
#include "Pages.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qel_detail::xml {

class OpenElements {
public:
    OpenElements() noexcept = default;
    ~OpenElements();
    OpenElements(const OpenElements&) = delete;
    OpenElements& operator=(const OpenElements&) = delete;

    // False, with nothing changed, when memory runs out.
    bool Push(std::string_view name, std::uint64_t offset) noexcept {
        const std::size_t size = RecordSize(name.size());
        if (size > static_cast<std::size_t>(_end - _top) && !NextSegment(size)) return false;
        KOVA_ASSERT(_begin <= _top && size <= static_cast<std::size_t>(_end - _top));
        CopyBytes(_top, name.data(), name.size());
        _top += size;
        const Trailer trailer{name.size(), offset << 1};
        std::memcpy(_top - sizeof(Trailer), &trailer, sizeof trailer);
        ++_depth;
        return true;
    }
    // The innermost element's name, valid until it is popped. Not empty.
    [[nodiscard]] std::string_view TopName() const noexcept {
        const Trailer trailer = Top();
        return {_top - RecordSize(trailer.nameSize), trailer.nameSize};
    }
    // The line of the innermost element's start tag, `lineAt(offset)`
    // giving it while the text is still there. Not empty.
    template <class LineAt>
    [[nodiscard]] int TopLine(LineAt&& lineAt) const {
        const Trailer trailer = Top();
        return trailer.IsLine() ? trailer.Line() : lineAt(trailer.where >> 1);
    }
    // Gives the records whose line is not known yet their line, innermost
    // first: those pushed since the last call, so that each is counted
    // once, and `lineAt` is asked for offsets that go back through the text.
    template <class LineAt>
    void ResolveLines(LineAt&& lineAt) {
        char* top = _top;
        const char* begin = _begin;
        const Segment* segment = _segment;
        for (std::size_t left = _depth; left != 0; --left) {
            if (top == begin) {
                // The segment before holds the rest.
                KOVA_ASSERT(segment != nullptr);
                top = segment->previousTop;
                segment = segment->previous;
                begin =
                    segment == nullptr ? _local : reinterpret_cast<const char*>(segment) + sizeof(Segment);
            }
            Trailer trailer;
            std::memcpy(&trailer, top - sizeof(Trailer), sizeof trailer);
            if (trailer.IsLine()) return;
            const int line = lineAt(trailer.where >> 1);
            trailer.where = (static_cast<std::uint64_t>(line) << 1) | 1;
            std::memcpy(top - sizeof(Trailer), &trailer, sizeof trailer);
            top -= RecordSize(trailer.nameSize);
        }
    }
    // Not empty.
    void Pop() noexcept {
        _top -= RecordSize(Top().nameSize);
        KOVA_ASSERT(_top >= _begin);
        --_depth;
        if (_top == _begin && _segment != nullptr) PreviousSegment();
    }
    [[nodiscard]] std::size_t Depth() const noexcept { return _depth; }
    [[nodiscard]] bool Empty() const noexcept { return _depth == 0; }

private:
    struct Trailer {
        std::size_t nameSize;
        std::uint64_t where;  // the offset, shifted; or the line, shifted, with the lowest bit set
        bool IsLine() const noexcept { return (where & 1) != 0; }
        int Line() const noexcept { return static_cast<int>(where >> 1); }
    };
    // At the start of each segment of pages: where the stack stood in the
    // one before, which the first record here did not fit.
    struct Segment {
        Segment* previous;  // nullptr: the one inside the object
        char* previousTop;
        std::size_t size;  // of the whole segment, this header included
    };

    static constexpr std::size_t RecordSize(std::size_t nameSize) noexcept {
        return ((nameSize + 7) & ~std::size_t{7}) + sizeof(Trailer);
    }
    Trailer Top() const noexcept {
        // Every segment holds a record from its start, or the stack would
        // have gone back to the one before.
        KOVA_ASSERT(_depth != 0 && static_cast<std::size_t>(_top - _begin) >= sizeof(Trailer));
        Trailer trailer;
        std::memcpy(&trailer, _top - sizeof(Trailer), sizeof trailer);
        return trailer;
    }
    bool NextSegment(std::size_t recordSize) noexcept;
    void PreviousSegment() noexcept;

    alignas(8) char _local[1024];
    char* _top = _local;
    char* _begin = _local;
    char* _end = _local + sizeof _local;
    Segment* _segment = nullptr;  // the current one; nullptr while inside
    // The last segment emptied, kept so that a nesting that goes up and
    // down across a segment's edge takes no pages each time.
    Segment* _spare = nullptr;
    std::size_t _nextSize = qel_detail::kFirstChunk;
    std::size_t _depth = 0;
};

}  // namespace qel_detail::xml
