// Internal: the parser's open elements, innermost last, each with its name
// and where its start tag is: first its offset in the document's text, whose
// line is counted only when it is asked for or before that text leaves the
// parser's window (ResolveLines), then the line. Records of one size lie in
// segments, from the segment's start up, and their names from its end
// down: the first segment inside the object, for the few dozen levels most
// documents nest, then whole pages (see Pages.h) taken as the nesting
// deepens. A push writes one record and its name, or only keeps room for
// the name while it lies in the window, copied there when the lines are;
// a pop moves one pointer.
// No record ever moves, so a nesting of any depth is never copied, and a
// thread's next deep parse takes the pages its last one gave back rather
// than fresh ones from the system.
#pragma once

#include "Assert.h"
#include "Bytes.h"
#include "Pages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qel_detail::xml {

class OpenElements {
public:
    OpenElements() noexcept { Start(_local, reinterpret_cast<char*>(_local + kLocalRecords)); }
    ~OpenElements();
    OpenElements(const OpenElements&) = delete;
    OpenElements& operator=(const OpenElements&) = delete;

    // False, with nothing changed, when memory runs out.
    bool Push(std::string_view name, std::uint64_t offset) noexcept {
        Record* const top = PushRecord(name, offset);
        if (top == nullptr) return false;
        CopyBytes(top->room, name.data(), name.size());
        top->name = top->room;
        return true;
    }
    // Push for a name in the parser's window, which stays there until the
    // next ResolveLines, before the window moves: the name is copied then.
    bool PushInWindow(std::string_view name, std::uint64_t offset) noexcept {
        return PushRecord(name, offset) != nullptr;
    }
    // The innermost element's name, valid until it is popped. Not empty.
    [[nodiscard]] std::string_view TopName() const noexcept {
        KOVA_ASSERT(!Empty());
        return {_top[-1].name, _top[-1].size};
    }
    // The line of the innermost element's start tag, `lineAt(offset)`
    // giving it while the text is still there. Not empty.
    template <class LineAt>
    [[nodiscard]] int TopLine(LineAt&& lineAt) const {
        KOVA_ASSERT(!Empty());
        const Record& top = _top[-1];
        return top.IsLine() ? top.Line() : lineAt(top.where >> 1);
    }
    // Gives the records whose line is not known yet their line, innermost
    // first: those pushed since the last call, so that each is counted
    // once, and `lineAt` is asked for offsets that go back through the text.
    template <class LineAt>
    void ResolveLines(LineAt&& lineAt) {
        Record* top = _top;
        const Record* bottom = _bottom;
        Segment* segment = _segment;
        for (;;) {
            // The segment before holds the rest; the object's own may hold
            // nothing, when the first name was too long for it.
            while (top == bottom) {
                if (segment == nullptr) return;
                top = segment->previousTop;
                segment = segment->previous;
                bottom = segment == nullptr ? _local + 1 : FirstRecord(segment);
            }
            Record& record = *--top;
            if (record.IsLine()) return;
            const int line = lineAt(record.where >> 1);
            record.where = (static_cast<std::uint64_t>(line) << 1) | 1;
            if (record.name != record.room) {
                CopyBytes(record.room, record.name, record.size);
                record.name = record.room;
            }
        }
    }
    // Not empty. False when no element is left open.
    bool Pop() noexcept {
        KOVA_ASSERT(_top > _bottom);
        --_top;
        if (_top != _bottom) return true;
        if (_segment == nullptr) return false;
        PreviousSegment();
        // The object's own segment is empty when the first name did not fit.
        return !Empty();
    }
    [[nodiscard]] std::size_t Depth() const noexcept {
        return _below + static_cast<std::size_t>(_top - _bottom);
    }
    // A segment emptied is left at once, so only the first can be empty.
    [[nodiscard]] bool Empty() const noexcept { return _top == _local + 1; }

private:
    struct Record {
        const char* name;  // in the window while its line is not known, else `room`
        std::size_t size;
        std::uint64_t where;  // the offset, shifted; or the line, shifted, with the lowest bit set
        char* room;           // for the name, where the names below it end
        bool IsLine() const noexcept { return (where & 1) != 0; }
        int Line() const noexcept { return static_cast<int>(where >> 1); }
    };
    // At the start of each segment of pages: where the stack stood in the
    // one before, which the first record here did not fit.
    struct Segment {
        Segment* previous;  // nullptr: the one inside the object
        Record* previousTop;
        std::size_t size;   // of the whole segment, this header included
        std::size_t below;  // the records in the segments before
    };
    static_assert(sizeof(Segment) % alignof(Record) == 0, "records right after the header");

    // A segment of pages' first place for an element's record, after the
    // one that holds no element but the segment's end, where its names
    // begin.
    static Record* FirstRecord(Segment* segment) noexcept {
        return reinterpret_cast<Record*>(segment + 1) + 1;
    }
    void Start(Record* sentinel, char* end) noexcept {
        *sentinel = Record{end, 0, 0, end};
        _bottom = sentinel + 1;
        _top = _bottom;
    }
    // The record of a new innermost element, with room for its name but
    // not the name; null, with nothing changed, when memory runs out.
    Record* PushRecord(std::string_view name, std::uint64_t offset) noexcept {
        Record* top = _top;
        // The names below end where the innermost one starts.
        char* names = top[-1].room;
        const std::size_t size = name.size();
        // The names never reach down into the records, so the room
        // between them is never negative.
        if (static_cast<std::size_t>(names - reinterpret_cast<char*>(top)) < sizeof(Record) + size) {
            if (!NextSegment(size)) return nullptr;
            top = _top;
            names = top[-1].room;
        }
        KOVA_ASSERT(reinterpret_cast<char*>(top + 1) + size <= names);
        *top = Record{name.data(), size, offset << 1, names - size};
        _top = top + 1;
        return top;
    }
    bool NextSegment(std::size_t nameSize) noexcept;
    void PreviousSegment() noexcept;

    static constexpr std::size_t kLocalRecords = 1024 / sizeof(Record);
    Record _local[kLocalRecords];
    Record* _top = nullptr;
    Record* _bottom = nullptr;    // of the current segment
    Segment* _segment = nullptr;  // the current one; nullptr while inside
    // The last segment emptied, kept so that a nesting that goes up and
    // down across a segment's edge takes no pages each time.
    Segment* _spare = nullptr;
    std::size_t _nextSize = qel_detail::kFirstChunk;
    std::size_t _below = 0;  // the records in the segments before the current one
};

}  // namespace qel_detail::xml
