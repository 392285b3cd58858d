// Internal: the memory of one document. Everything a document holds lives in
// its arena and goes with it in one go; names are interned so that nodes keep
// a pointer instead of a copy.
#pragma once

#include "Bytes.h"
#include "Inlining.h"
#include "NameHash.h"
#include "Pages.h"
#include "QELBaseUnknown.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qel_detail {

// A node page is found by masking a node's address, so chunks of whole
// pages must hold whole node pages at their alignment.
static_assert(kNodePageSize == kPageSize, "a node page is one page of Pages.h");

// Bump allocator over chunks that only ever grow. Gives nullptr when memory
// runs out, never throws for its own allocations.
class Arena {
public:
    // `owner` is what the node pages name (see kNodePageSize).
    explicit Arena(const RefOwner* owner) noexcept : _owner(owner) {}
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* Allocate(std::size_t size, std::size_t align) noexcept {
        std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(_cur) + (align - 1)) & ~(align - 1);
        if (_cur != nullptr && p + size <= reinterpret_cast<std::uintptr_t>(_end)) {
            _cur = reinterpret_cast<char*>(p + size);
            return reinterpret_cast<void*>(p);
        }
        return AllocateSlow(size, align);
    }
    // AllocateInPage from the current node page alone: nullptr when it has
    // no room left, with nothing else tried.
    void* AllocateInPageIfRoom(std::size_t size) noexcept {
        if (size > static_cast<std::size_t>(_pageEnd - _pageCur)) return nullptr;
        char* p = _pageCur;
        _pageCur += size;
        return p;
    }
    // Room for a node or a view: `size` a multiple of 8 and far below the
    // page size, placed in a node page so that the object finds the owner.
    void* AllocateInPage(std::size_t size) noexcept {
        if (size <= static_cast<std::size_t>(_pageEnd - _pageCur)) {
            char* p = _pageCur;
            _pageCur += size;
            return p;
        }
        return AllocateInPageSlow(size);
    }
    // A copy of `bytes` (not terminated); nullptr only when memory runs out.
    const char* CopyBytes(std::string_view bytes) noexcept {
        char* p = _bytesCur;
        if (bytes.size() - 1 < static_cast<std::size_t>(_bytesEnd - p)) {
            _bytesCur = p + bytes.size();
            qel_detail::CopyBytes(p, bytes.data(), bytes.size());
            return p;
        }
        return CopyBytesSlow(bytes);
    }
    // CopyBytes of 1 to 16 bytes where the current chunk has room for
    // them, with no call; nullptr, with nothing done, for any other.
    const char* CopyShortBytesIfRoom(std::string_view bytes) noexcept {
        char* p = _bytesCur;
        const std::size_t n = bytes.size();
        if (n - 1 >= 16 || n > static_cast<std::size_t>(_bytesEnd - p)) return nullptr;
        _bytesCur = p + n;
        CopyShortBytes(p, bytes.data(), n);
        return p;
    }
    // A copy of `bytes` as the latest copy, with room for `room` more bytes
    // after it (see ExtendBytes); nullptr only when memory runs out. A long
    // run gets pages of its own that grow in place (see TakeGrowingPages):
    // once `bytes` is such a run, the latest copy and alone in its pages, it
    // is not copied again but grown, perhaps to another address, and its
    // old address is then no longer valid.
    const char* CopyBytesWithRoom(std::string_view bytes, std::size_t room) noexcept;
    // Appends `more` in place to `run`, the latest copy, of `size` bytes;
    // false, with nothing changed, when `run` is not the latest copy or its
    // chunk is full.
    bool ExtendBytes(const char* run, std::size_t size, std::string_view more) noexcept;
    // Takes back `run` when it is the latest copy; nothing happens otherwise.
    void ReleaseBytes(const char* run, std::size_t size) noexcept {
        if (run + size == _bytesCur) _bytesCur = const_cast<char*>(run);
    }

    // Zeroed memory for a table of the document's that is replaced as it
    // grows; nullptr when memory runs out. Small ones come from the chunks
    // (the ones outgrown stay there until the document goes, no more in all
    // than the last one), large ones are pages of their own; each is
    // refused like a chunk (see FailChunkRequestsFrom). The owner gives
    // every table back with ReleaseTable, of the same size.
    void* AllocateTable(std::size_t size) noexcept;
    void ReleaseTable(void* table, std::size_t size) noexcept;
    // `block` (nullptr for a new one) of `size` bytes resized to `newSize`,
    // its content kept, for memory that lives no longer than a build step
    // (the builder's stacks), as ResizeBlock gives it. nullptr, with
    // `block` unchanged, when memory runs out.
    void* ResizeScratch(void* block, std::size_t size, std::size_t newSize) noexcept;
    // `block` of `size` bytes, from ResizeScratch; nullptr does nothing.
    static void FreeScratch(void* block, std::size_t size) noexcept;

    // True once a request for memory has failed: whatever failed after it
    // failed for want of memory.
    [[nodiscard]] bool RanOutOfMemory() const noexcept { return _ranOut; }

private:
    struct Chunk {
        char* base;
        std::size_t size;
    };

    void* AllocateSlow(std::size_t size, std::size_t align) noexcept;
    const char* CopyBytesSlow(std::string_view bytes) noexcept;
    void* AllocateInPageSlow(std::size_t size) noexcept;
    char* NewChunk(std::size_t size, std::size_t& chunkSize) noexcept;
    char* AddChunk(std::size_t size) noexcept;
    // Whether `size` more bytes are asked for as huge pages: once the
    // document is large (see kHugePagesFrom).
    bool AsksForHugePages(std::size_t size) const noexcept;
    bool RoomForAChunk() noexcept;
    // The run `bytes`, the latest copy and alone in the latest growing
    // chunk, given room for `need` bytes in all there.
    const char* GrowRun(std::string_view bytes, std::size_t need) noexcept;

    // Chunks are whole pages of the system's own, so node pages are aligned
    // to their size and what a parse costs does not depend on what the
    // host's heap holds (a first allocation after another library freed
    // many small blocks may otherwise set off a long consolidation). When
    // the arena goes, the thread that frees it keeps some of its chunks for
    // its next arenas, and its large tables too (a table is zeroed when it
    // is taken again; a chunk is not). The list of chunks is in the arena
    // while it is short, then pages of its own: a document may be freed by
    // another thread than the one that built it, which a small block
    // cannot be (see ResizeBlock).
    static constexpr std::size_t kInlineChunks = 16;
    Chunk _inlineChunks[kInlineChunks] = {};
    Chunk* _chunks = _inlineChunks;
    std::size_t _chunkCount = 0;
    std::size_t _chunkCapacity = kInlineChunks;
    // The bytes of all chunks, the growing one included.
    std::size_t _chunkBytes = 0;
    const RefOwner* _owner;
    char* _pageCur = nullptr;
    char* _pageEnd = nullptr;
    // Whole pages left in the current chunk of node pages.
    char* _pagesNext = nullptr;
    char* _pagesEnd = nullptr;
    std::size_t _nextPageChunk = kFirstChunk;
    char* _cur = nullptr;
    char* _end = nullptr;
    // Unaligned bytes (text, attribute values) fill chunks of their own, so
    // that the nodes after them lose nothing to alignment padding.
    char* _bytesCur = nullptr;
    char* _bytesEnd = nullptr;
    std::size_t _nextChunk = kFirstChunk;
    // The latest chunk from TakeGrowingPages and its place in _chunks: a run
    // at its start that is the latest copy grows in place.
    char* _growing = nullptr;
    std::size_t _growingChunk = 0;
    bool _ranOut = false;
};

// A growing array of trivially copyable items in scratch memory of
// `arena`'s (see Arena::ResizeScratch), so that running out of memory while
// it grows is reported as the arena's, like every other failure of a
// document's build.
template <class T>
class ScratchVector {
public:
    explicit ScratchVector(Arena& arena) noexcept : _arena(arena) {}
    ScratchVector(const ScratchVector&) = delete;
    ScratchVector& operator=(const ScratchVector&) = delete;
    ~ScratchVector() { Arena::FreeScratch(_items, _capacity * sizeof(T)); }

    // Each gives false, with nothing changed, when memory runs out.
    bool Push(const T& item) noexcept {
        if (_size == _capacity && !Reserve(_size + 1)) return false;
        _items[_size++] = item;
        return true;
    }
    bool Append(const T* items, std::size_t count) noexcept {
        if (count > _capacity - _size && !Reserve(_size + count)) return false;
        if (count != 0) std::memcpy(_items + _size, items, count * sizeof(T));
        _size += count;
        return true;
    }
    bool Reserve(std::size_t count) noexcept;
    // Push where HasRoom: it cannot fail.
    [[nodiscard]] bool HasRoom() const noexcept { return _size != _capacity; }
    void PushInRoom(const T& item) noexcept { _items[_size++] = item; }

    [[nodiscard]] T* Data() noexcept { return _items; }
    [[nodiscard]] std::size_t Size() const noexcept { return _size; }
    [[nodiscard]] bool Empty() const noexcept { return _size == 0; }
    T& Back() noexcept { return _items[_size - 1]; }
    void Pop() noexcept { --_size; }
    // Keeps the first `count` items, no more than there are.
    void Truncate(std::size_t count) noexcept { _size = count; }
    // Makes the size `count`, no fewer than there are; the items added
    // are the caller's to write. False, with nothing changed, when memory
    // runs out.
    bool Resize(std::size_t count) noexcept {
        if (!Reserve(count)) return false;
        _size = count;
        return true;
    }

private:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    Arena& _arena;
    T* _items = nullptr;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
};

template <class T>
bool ScratchVector<T>::Reserve(std::size_t count) noexcept {
    if (count <= _capacity) return true;
    if (count > (~std::size_t{0} / 2) / sizeof(T)) return false;
    std::size_t grown = _capacity < 16 ? 16 : _capacity * 2;
    if (grown < count) grown = count;
    T* fresh = static_cast<T*>(_arena.ResizeScratch(_items, _capacity * sizeof(T), grown * sizeof(T)));
    if (fresh == nullptr) return false;
    _items = fresh;
    _capacity = grown;
    return true;
}

// An interned string: its length, then its bytes (not terminated).
struct Atom {
    std::uint32_t size;
    // Set once the text has passed the XML name check, so that creating the
    // thousandth element of one tag does not check it again.
    std::uint32_t checkedName;
    // The builder's mark of the element that last took an attribute of this
    // name (see DomTreeSink): a repeated attribute shows at the atom that
    // its name is filed under anyway. Written only while a document is
    // built, before anyone else can see it.
    mutable std::uint32_t attributeMark;
    // Where an attribute of this name stood on the element it was last
    // looked up on: elements of one kind keep their attributes in one
    // order, so a reader asking each of them for the same names finds each
    // at once. A guess that the lookup checks, written by readers on any
    // thread, hence atomic.
    mutable std::atomic<std::uint32_t> attributeAt;
    // The builder's guess at the name that comes next (see DomTreeSink):
    // the one that came after this one last, as an element's or an
    // attribute's. Written only while a document is built.
    mutable const Atom* nextName;
    // A reader's guess at the name it looks up next: the one that it looked
    // up after this one last (see AtomTable::FindTerminatedGuessed). Apart from
    // nextName, since readers on any thread write it, at any time; never
    // an atom whose bytes hold a zero byte, nor null in a table's atoms.
    mutable std::atomic<const Atom*> lookedUpNext;
    [[nodiscard]] const char* Data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    [[nodiscard]] std::string_view View() const noexcept { return {Data(), size}; }
};

// Where a thread stands in the order of its lookups by terminated text:
// the table it looked a name up in last, by the table's number (never
// reused), and the atom it found there. Each thread has its own, so that
// a lookup the order answers writes nothing that another thread reads.
struct LookupPlace {
    std::uint64_t table;
    const Atom* last;
};
// A thread-local with no constructor and no wrapper call: the common
// lookup reads it inline.
#if defined(_MSC_VER)
#  define KOVA_LOOKUP_PLACE __declspec(thread)
#elif defined(_WIN32)
#  define KOVA_LOOKUP_PLACE __thread
#else
#  define KOVA_LOOKUP_PLACE __thread __attribute__((tls_model("initial-exec")))
#endif
extern KOVA_LOOKUP_PLACE LookupPlace tLookupPlace;
// A new table's number: 1, 2, ... for the process's life.
std::uint64_t NextAtomTableNumber() noexcept;

// Open-addressing set of atoms of one document. Equal text gives the same
// atom, so names compare by pointer.
class AtomTable {
public:
    explicit AtomTable(Arena& arena) noexcept
        : _arena(arena), _key(CurrentHashKey()), _number(NextAtomTableNumber()) {}
    AtomTable(const AtomTable&) = delete;
    AtomTable& operator=(const AtomTable&) = delete;
    ~AtomTable();
    // The atom for `text`, created on first use; nullptr when memory runs out.
    const Atom* Intern(std::string_view text) noexcept {
        if (const Atom* recent = FindRecent(text)) return recent;
        return InternSlow(text);
    }
    // The atom for `text` if it was ever interned, else nullptr. Inline up
    // to the recent slot: readers look names up on every typed read, and
    // mostly the few names that the document's elements all bear.
    [[nodiscard]] const Atom* Find(std::string_view text) const noexcept {
        if (const Atom* recent = FindRecent(text)) return recent;
        return FindSlow(text);
    }
    // The atom for `text` when a recent slot holds it, else nullptr (it
    // may still be interned): for lookups that keep the rest of Find out of
    // their own code.
    [[nodiscard]] const Atom* FindRecent(std::string_view text) const noexcept {
        const Atom* recent = _recent[RecentSlot(text)];
        return recent != nullptr && SameBytes(recent->View(), text) ? recent : nullptr;
    }
    // FindRecent for a text of 1 to 16 bytes (nullptr for any other),
    // with no call: for the builder's inline paths.
    [[nodiscard]] const Atom* FindRecentShort(std::string_view text) const noexcept {
        const std::size_t n = text.size();
        if (n - 1 >= 16) return nullptr;
        const Atom* recent = _recent[RecentSlot(text)];
        return recent != nullptr && recent->size == n && SameShortBytes(recent->Data(), text.data(), n)
                   ? recent
                   : nullptr;
    }
    // The atom for the terminated text `name` when it is the one looked up
    // after the atom of the calling thread's last such lookup in this table
    // the last time, else nullptr (it may still be interned). A reader asks
    // for the same names in the same order element after element, so this
    // answers it with no count of the text's length and no hash, and
    // writes only the thread's own place. On nullptr, FindTerminatedSlow
    // looks the name up and learns the order.
    [[nodiscard]] KOVA_ALWAYS_INLINE const Atom* FindTerminatedGuessed(const char* name) const noexcept {
        LookupPlace& place = tLookupPlace;
        // Another table's atom, or one of a table since freed, is never read.
        if (place.table != _number) return nullptr;
        const Atom* guess = place.last->lookedUpNext.load(std::memory_order_relaxed);
        if (!IsShortTerminatedTextOf(name, guess)) return nullptr;
        place.last = guess;
        return guess;
    }
    // The atom for the terminated text `name`, of `size` bytes, if it was
    // ever interned, else nullptr; it becomes the guess after the last one
    // looked up so (see FindTerminatedGuessed).
    [[nodiscard]] const Atom* FindTerminatedSlow(const char* name, std::size_t size) const noexcept;
    // Sets every atom's attributeMark back to 0.
    void ClearAttributeMarks() noexcept;
    // Between these two, the slots of new atoms are written around the
    // caches (where the processor has such stores): a parse that meets a
    // million new names writes a million slots at random in tens of MiB,
    // and reading each one's line in first, as a plain store does, about
    // doubles what the table costs there and pushes its control bytes out
    // of the caches. EndStreaming orders those stores before any that
    // follow, so that the table reads as if it had been written plainly,
    // from any thread the document is then handed to. A parse calls both
    // (see DomTreeSink); a document built call by call uses neither.
    void StartStreaming() noexcept { _streaming = true; }
    void EndStreaming() noexcept;
    // The key this table hashes with, which the document's other tables
    // share.
    [[nodiscard]] const HashKey& Key() const noexcept { return _key; }
    // For tests of the hash: the slots that finding every atom passes over
    // before it reaches its own, summed (0 when each sits where its hash
    // points).
    [[nodiscard]] std::uint64_t ProbeSteps() const noexcept;

private:
    [[nodiscard]] std::uint64_t Hash(std::string_view text) const noexcept { return HashName(text, _key); }
    // A parse or a generator asks for the same few tags, attribute names
    // and indentation runs over and over: the latest atom of each recent
    // slot answers them without hashing the text.
    static std::size_t RecentSlot(std::string_view text) noexcept {
        if (text.empty()) return 0;
        const auto first = static_cast<std::uint32_t>(static_cast<unsigned char>(text.front()));
        const auto last = static_cast<std::uint32_t>(static_cast<unsigned char>(text.back()));
        const std::uint32_t key = (static_cast<std::uint32_t>(text.size()) << 16) ^ (first << 8) ^ last;
        return (key * 0x9E3779B1u) >> (32 - kRecentBits);
    }
    // True when the terminated text `name` is `atom`'s, which holds no
    // zero byte, of at most 16 bytes (false for a longer atom: such names
    // are looked up in full). A byte at a time, each read only once those
    // before it matched the atom's (none of which is the terminator): so no
    // byte past the terminator is read, however short the text.
    KOVA_ALWAYS_INLINE static bool IsShortTerminatedTextOf(const char* name, const Atom* atom) noexcept {
        const std::size_t n = atom->size;
        // From the text's end, with no loop: each case compares one byte
        // and falls through to the next.
        const char* end = name + n;
        const char* atomEnd = atom->Data() + n;
        // clang-format off
        switch (n) {
            case 16: if (end[-16] != atomEnd[-16]) return false; [[fallthrough]];
            case 15: if (end[-15] != atomEnd[-15]) return false; [[fallthrough]];
            case 14: if (end[-14] != atomEnd[-14]) return false; [[fallthrough]];
            case 13: if (end[-13] != atomEnd[-13]) return false; [[fallthrough]];
            case 12: if (end[-12] != atomEnd[-12]) return false; [[fallthrough]];
            case 11: if (end[-11] != atomEnd[-11]) return false; [[fallthrough]];
            case 10: if (end[-10] != atomEnd[-10]) return false; [[fallthrough]];
            case 9: if (end[-9] != atomEnd[-9]) return false; [[fallthrough]];
            case 8: if (end[-8] != atomEnd[-8]) return false; [[fallthrough]];
            case 7: if (end[-7] != atomEnd[-7]) return false; [[fallthrough]];
            case 6: if (end[-6] != atomEnd[-6]) return false; [[fallthrough]];
            case 5: if (end[-5] != atomEnd[-5]) return false; [[fallthrough]];
            case 4: if (end[-4] != atomEnd[-4]) return false; [[fallthrough]];
            case 3: if (end[-3] != atomEnd[-3]) return false; [[fallthrough]];
            case 2: if (end[-2] != atomEnd[-2]) return false; [[fallthrough]];
            case 1: if (end[-1] != atomEnd[-1]) return false; [[fallthrough]];
            case 0: return *end == '\0';
            default: return false;
        }
        // clang-format on
    }
    const Atom* InternSlow(std::string_view text) noexcept;
    [[nodiscard]] const Atom* FindSlow(std::string_view text) const noexcept;
    bool Grow() noexcept;

    // The whole hash beside the atom: a probe reads an atom's text only
    // when the hashes agree, and growing reads none.
    struct Slot {
        std::uint64_t hash;
        const Atom* atom;
    };
    // One byte per slot, in an array of its own before the slots: 0 for an
    // empty slot, else kTagBit and the hash's top seven bits. A probe reads
    // the slots only where a tag agrees, so a new name costs a read of the
    // control bytes, a sixteenth of the slots' size, which stay in the
    // caches when a million names' slots no longer do; its slot is only
    // written, which does not hold the parse up.
    static constexpr std::uint8_t kTagBit = 0x80;
    static std::uint8_t Tag(std::uint64_t hash) noexcept {
        return static_cast<std::uint8_t>(kTagBit | (hash >> 57));
    }
    static std::size_t TableBytes(std::size_t slots) noexcept { return slots * (1 + sizeof(Slot)); }
    // Slots are streamed only once they outgrow the caches of a core: a
    // streamed store evicts a line the caches hold, and a small table's
    // next probe or growth would then read it back from memory.
    static constexpr std::size_t kStreamFromSlots = std::size_t{1} << 18;  // 4 MiB of slots
    [[nodiscard]] bool Streams(std::size_t slots) const noexcept {
        return _streaming && slots >= kStreamFromSlots;
    }
    static void PutSlot(Slot& slot, const Slot& value, bool stream) noexcept;
    // The slot that holds `text` (then `found` is its atom) or, if none
    // does, the empty one where it goes.
    std::size_t Probe(std::uint64_t h, std::string_view text, const Atom*& found) const noexcept;
    // The first empty slot from `i` on, in a table being filled.
    static std::size_t FirstEmpty(const std::uint8_t* control, std::size_t mask, std::size_t i) noexcept;
    // A vocabulary has a few dozen names: with 256 slots two of them seldom
    // share one (with 128, two tags of a part did, and each of their
    // lookups took the probe).
    static constexpr unsigned kRecentBits = 8;
    static constexpr std::size_t kRecent = std::size_t{1} << kRecentBits;
    Arena& _arena;
    const HashKey _key;
    std::uint8_t* _control = nullptr;  // the table's start
    Slot* _slots = nullptr;            // just after its control bytes
    std::size_t _mask = 0;             // slot count - 1, once there are slots
    std::size_t _used = 0;
    bool _streaming = false;
    // Written only by Intern, which only the document's one writer calls;
    // Find only reads it, so readers on several threads share it safely.
    const Atom* _recent[kRecent] = {};
    const std::uint64_t _number;
    // The guess of an atom no lookup has followed yet: of more than 16
    // bytes, so that no text is compared with it, nor is it one.
    struct Lookups {
        Atom none{0xFFFFFFFFu, 0, 0, {0}, nullptr, {nullptr}};
    };
    Lookups _lookups;
};

}  // namespace qel_detail
