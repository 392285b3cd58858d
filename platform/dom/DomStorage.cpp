#include "DomStorage.h"

#include "Assert.h"
#include "Bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#if defined(_MSC_VER) && defined(_M_X64)
#  include <emmintrin.h>
#endif

namespace qel_detail {

namespace {
// From this size a table is pages of its own (see Arena::AllocateTable).
constexpr std::size_t kOwnTableFrom = kPagesFrom;
// As the heap's and the pages' alignment: a table's slots may be of 16 bytes.
constexpr std::size_t kTableAlignment = 16;
// From this size a run that outgrows its chunk moves to pages of its own
// that grow with it (see Arena::CopyBytesWithRoom); shorter ones move to a
// chunk as other bytes do, which costs no call to the system.
constexpr std::size_t kGrowingFrom = kPagesFrom;
// The size of growing pages for a run of `need` bytes: a power of two, so
// that the next document's runs find the pages this one gives back (see
// TakeGrowingPages). Only the pages the run fills cost memory. 0 when no
// such size exists.
std::size_t GrowingSize(std::size_t need) noexcept {
    std::size_t size = kGrowingFrom;
    while (size < need) {
        if (size > ~std::size_t{0} / 2) return 0;
        size *= 2;
    }
    return size;
}
// A page begins with its owner; nodes follow at their 8-byte alignment.
constexpr std::size_t kPageHeader = 8;
static_assert(sizeof(const RefOwner*) <= kPageHeader);

// Which of the eight bytes of `word`, in memory order, holds its lowest set
// bit; `word` is not zero.
unsigned ByteOfLowestBit(std::uint64_t word) noexcept {
    const unsigned byte = LowestSetBit(word) / 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return 7 - byte;
#else
    return byte;
#endif
}

}  // namespace

Arena::~Arena() {
    for (std::size_t i = 0; i < _chunkCount; ++i) GivePages(_chunks[i].base, _chunks[i].size);
    if (_chunks != _inlineChunks)
        GivePages(reinterpret_cast<char*>(_chunks), WholePages(_chunkCapacity * sizeof(Chunk)));
}

bool Arena::RoomForAChunk() noexcept {
    if (_chunkCount != _chunkCapacity) return true;
    const std::size_t capacity = _chunkCapacity * 2;
    bool reusedList = false;
    auto* grown = reinterpret_cast<Chunk*>(TakePages(WholePages(capacity * sizeof(Chunk)), reusedList));
    if (grown == nullptr) {
        _ranOut = true;
        return false;
    }
    std::memcpy(grown, _chunks, _chunkCount * sizeof(Chunk));
    if (_chunks != _inlineChunks)
        GivePages(reinterpret_cast<char*>(_chunks), WholePages(_chunkCapacity * sizeof(Chunk)));
    _chunks = grown;
    _chunkCapacity = capacity;
    return true;
}

bool Arena::AsksForHugePages(std::size_t size) const noexcept {
    return qel_detail::AsksForHugePages(size, _chunkBytes);
}

char* Arena::AddChunk(std::size_t size) noexcept {
    // Whole pages: the last one would be wasted anyway.
    size = WholePages(size);
    if (!RoomForAChunk()) return nullptr;
    bool reused = false;
    char* base = TakePages(size, reused, AsksForHugePages(size));
    if (base == nullptr) {
        _ranOut = true;
        return nullptr;
    }
    // Node pages find their document by masking their address.
    KOVA_ASSERT((reinterpret_cast<std::uintptr_t>(base) & (kNodePageSize - 1)) == 0);
    _chunks[_chunkCount++] = Chunk{base, size};
    // A large document fills each chunk but its last: the pages are asked
    // for at once. A small one's last chunks may be mostly left empty, and
    // their pages come as they are touched.
    if (!reused && _chunkBytes >= kHugePagesFrom) Prefault(base, size);
    _chunkBytes += size;
    return base;
}

// A chunk of `size` bytes when that is large (so that the current chunk's
// remainder is not wasted), else one of the next regular size, which
// `chunkSize` then gives; nullptr when memory runs out.
char* Arena::NewChunk(std::size_t size, std::size_t& chunkSize) noexcept {
    const bool own = size > _nextChunk / 4;
    chunkSize = own ? size : _nextChunk;
    char* base = AddChunk(chunkSize);
    if (base != nullptr && !own) _nextChunk = std::min(kLargestChunk, _nextChunk * 2);
    return base;
}

void* Arena::AllocateInPageSlow(std::size_t size) noexcept {
    if (size > kNodePageSize - kPageHeader) return nullptr;
    if (_pagesNext == _pagesEnd) {
        char* chunk = AddChunk(_nextPageChunk);
        if (chunk == nullptr) return nullptr;
        _pagesNext = chunk;
        _pagesEnd = chunk + _nextPageChunk;
        _nextPageChunk = std::min(kLargestChunk, _nextPageChunk * 2);
    }
    char* page = _pagesNext;
    _pagesNext += kNodePageSize;
    new (page) const RefOwner*(_owner);
    _pageCur = page + kPageHeader + size;
    _pageEnd = page + kNodePageSize;
    return page + kPageHeader;
}

void* Arena::AllocateSlow(std::size_t size, std::size_t align) noexcept {
    const std::size_t need = size + align;
    std::size_t chunkSize = 0;
    char* base = NewChunk(need, chunkSize);
    if (base == nullptr) return nullptr;
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(base) + (align - 1)) & ~(align - 1);
    if (chunkSize != need) {
        _cur = reinterpret_cast<char*>(p + size);
        _end = base + chunkSize;
    }
    return reinterpret_cast<void*>(p);
}

const char* Arena::CopyBytesSlow(std::string_view bytes) noexcept {
    if (bytes.empty()) return "";
    char* p = _bytesCur;
    if (static_cast<std::size_t>(_bytesEnd - _bytesCur) >= bytes.size()) {
        _bytesCur += bytes.size();
    } else {
        std::size_t chunkSize = 0;
        p = NewChunk(bytes.size(), chunkSize);
        if (p == nullptr) return nullptr;
        if (chunkSize != bytes.size()) {
            _bytesCur = p + bytes.size();
            _bytesEnd = p + chunkSize;
        }
    }
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

const char* Arena::CopyBytesWithRoom(std::string_view bytes, std::size_t room) noexcept {
    if (room > ~std::size_t{0} - bytes.size()) return nullptr;
    const std::size_t need = bytes.size() + room;
    if (bytes.data() == _growing && _growing + bytes.size() == _bytesCur) return GrowRun(bytes, need);
    char* p = _bytesCur;
    if (need > static_cast<std::size_t>(_bytesEnd - _bytesCur)) {
        std::size_t chunkSize = 0;
        if (need >= kGrowingFrom && need > _nextChunk / 4) {
            // A long run: pages of its own, which grow with it from now on
            // (see GrowRun) instead of being copied at each step.
            chunkSize = GrowingSize(need);
            if (chunkSize == 0 || !RoomForAChunk()) return nullptr;
            p = TakeGrowingPages(chunkSize, AsksForHugePages(chunkSize));
            if (p == nullptr) {
                _ranOut = true;
                return nullptr;
            }
            _growing = p;
            _growingChunk = _chunkCount;
            _chunks[_chunkCount++] = Chunk{p, chunkSize};
            _chunkBytes += chunkSize;
        } else {
            p = NewChunk(need, chunkSize);
            if (p == nullptr) return nullptr;
        }
        _bytesEnd = p + chunkSize;
    }
    _bytesCur = p + bytes.size();
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

const char* Arena::GrowRun(std::string_view bytes, std::size_t need) noexcept {
    if (need <= static_cast<std::size_t>(_bytesEnd - _growing)) return _growing;
    Chunk& chunk = _chunks[_growingChunk];
    KOVA_ASSERT(chunk.base == _growing);
    const std::size_t size = GrowingSize(need);
    if (size == 0) return nullptr;
    char* grown = GrowPages(chunk.base, chunk.size, size, AsksForHugePages(size));
    if (grown == nullptr) {
        _ranOut = true;
        return nullptr;
    }
    _chunkBytes += size - chunk.size;
    chunk.base = grown;
    chunk.size = size;
    _growing = grown;
    _bytesCur = grown + bytes.size();
    _bytesEnd = grown + size;
    return grown;
}

bool Arena::ExtendBytes(const char* run, std::size_t size, std::string_view more) noexcept {
    if (run + size != _bytesCur || more.size() > static_cast<std::size_t>(_bytesEnd - _bytesCur))
        return false;
    qel_detail::CopyBytes(_bytesCur, more.data(), more.size());
    _bytesCur += more.size();
    return true;
}

void* Arena::AllocateTable(std::size_t size) noexcept {
    if (size < kOwnTableFrom) {
        // A request of its own, which the loop of failures reaches.
        if (ChunkRequestRefused()) {
            _ranOut = true;
            return nullptr;
        }
        void* table = Allocate(size, kTableAlignment);
        if (table != nullptr) std::memset(table, 0, size);
        return table;
    }
    // Large tables are filled at random: they are asked for whole like a
    // large chunk. Fresh pages are zero already; kept ones are zeroed here,
    // which costs less than the system's mapping and zeroing of new ones.
    size = WholePages(size);
    bool reused = false;
    char* table = TakePages(size, reused, AsksForHugePages(size));
    if (table == nullptr) {
        _ranOut = true;
        return nullptr;
    }
    if (reused) {
        std::memset(table, 0, size);
    } else {
        Prefault(table, size);
    }
    return table;
}

void Arena::ReleaseTable(void* table, std::size_t size) noexcept {
    if (table == nullptr) return;
    // Small ones are in the chunks, which go with the document.
    if (size >= kOwnTableFrom) GivePages(static_cast<char*>(table), WholePages(size));
}

void* Arena::ResizeScratch(void* block, std::size_t size, std::size_t newSize) noexcept {
    void* resized = ResizeBlock(block, size, newSize);
    if (resized == nullptr) _ranOut = true;
    return resized;
}

void Arena::FreeScratch(void* block, std::size_t size) noexcept {
    FreeBlock(block, size);
}

namespace {

// A store of a word that does not read its line into the caches first,
// and a fence that orders such stores before every later one; a plain
// store and no fence where the processor has no such store.
template <class T>
inline void StreamWord(T& word, T value) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    static_assert(sizeof(T) == 8);
    // The operand is the word itself, so the compiler knows what is written.
    __asm__ __volatile__("movnti %1, %0" : "=m"(word) : "r"(value));
#elif defined(_MSC_VER) && defined(_M_X64)
    static_assert(sizeof(T) == 8);
    long long bits;
    std::memcpy(&bits, &value, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long*>(&word), bits);
#else
    word = value;
#endif
}

inline void FenceStreamedWords() noexcept {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    __asm__ __volatile__("sfence" ::: "memory");
#elif defined(_MSC_VER) && defined(_M_X64)
    _mm_sfence();
#endif
}

}  // namespace

AtomTable::~AtomTable() {
    if (_control != nullptr) _arena.ReleaseTable(_control, TableBytes(_mask + 1));
}

namespace {

constexpr std::uint64_t kLowBytes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The top bit of each byte of `group` that is 0, which marks an empty slot.
std::uint64_t EmptyBytes(std::uint64_t group) noexcept {
    return ~group & kHighBits;
}

// The top bit of each byte of `group` that equals `tag`, and perhaps of a
// byte just above one that does (a borrow): candidates, which the hash in
// their slot settles. An empty byte is never among them.
std::uint64_t TagBytes(std::uint64_t group, std::uint8_t tag) noexcept {
    const std::uint64_t x = group ^ (kLowBytes * tag);
    return (x - kLowBytes) & ~x & kHighBits;
}

// The control bytes of slots i to i + 7, wrapping at the table's end.
std::uint64_t GroupAt(const std::uint8_t* control, std::size_t mask, std::size_t i) noexcept {
    std::uint64_t group = 0;
    if (i + 8 <= mask + 1) {
        std::memcpy(&group, control + i, sizeof group);
    } else {
        for (unsigned k = 0; k < 8; ++k) group |= std::uint64_t{control[(i + k) & mask]} << (8 * k);
    }
    return group;
}

}  // namespace

// Eight control bytes at a time, so that a probe takes no branch per slot:
// at the loads a table runs at, the first group nearly always holds the
// answer, and a test per byte mispredicted at every other slot.
std::size_t AtomTable::Probe(std::uint64_t h, std::string_view text, const Atom*& found) const noexcept {
    const std::uint8_t tag = Tag(h);
    for (std::size_t i = h & _mask;; i = (i + 8) & _mask) {
        const std::uint64_t group = GroupAt(_control, _mask, i);
        const std::uint64_t empty = EmptyBytes(group);
        std::uint64_t candidates = TagBytes(group, tag);
        // Only those before the first empty slot: the name would be there.
        if (empty != 0) candidates &= (empty & (~empty + 1)) - 1;
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = (i + ByteOfLowestBit(candidates)) & _mask;
            if (_slots[at].hash == h && SameBytes(_slots[at].atom->View(), text)) {
                found = _slots[at].atom;
                return at;
            }
        }
        if (empty != 0) return (i + ByteOfLowestBit(empty)) & _mask;
    }
}

std::size_t AtomTable::FirstEmpty(const std::uint8_t* control, std::size_t mask, std::size_t i) noexcept {
    for (;; i = (i + 8) & mask) {
        const std::uint64_t empty = EmptyBytes(GroupAt(control, mask, i));
        if (empty != 0) return (i + ByteOfLowestBit(empty)) & mask;
    }
}

const Atom* AtomTable::FindSlow(std::string_view text) const noexcept {
    if (_control == nullptr) return nullptr;
    const Atom* found = nullptr;
    Probe(Hash(text), text, found);
    return found;
}

KOVA_LOOKUP_PLACE LookupPlace tLookupPlace = {0, nullptr};

std::uint64_t NextAtomTableNumber() noexcept {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

const Atom* AtomTable::FindTerminatedSlow(const char* name, std::size_t size) const noexcept {
    const std::string_view text(name, size);
    const Atom* atom = Find(text);
    // A name never interned is on no node, and one of more than 16 bytes is
    // never guessed: the guess stays for the next.
    if (atom == nullptr || size > 16) return atom;
    // `text` ends at the first zero byte, so it holds none, as a guess must.
    // The order is the atoms', shared by the threads that read the table:
    // written only where a thread's order differs from the one learnt.
    LookupPlace& place = tLookupPlace;
    if (place.table == _number) place.last->lookedUpNext.store(atom, std::memory_order_relaxed);
    else place.table = _number;
    place.last = atom;
    return atom;
}

bool AtomTable::Grow() noexcept {
    // Small at first: most documents use a few dozen names.
    const std::size_t size = _control == nullptr ? 32 : (_mask + 1) * 2;
    auto* control = static_cast<std::uint8_t*>(_arena.AllocateTable(TableBytes(size)));
    if (control == nullptr) return false;
    // `size` is a power of two of at least 32, so the slots are aligned.
    auto* slots = reinterpret_cast<Slot*>(control + size);
    const std::size_t mask = size - 1;
    const bool stream = Streams(size);
    if (_control != nullptr) {
        // Eight control bytes at a time, taking only the filled slots: a
        // test per slot mispredicts at every other one of a half-full table.
        static_assert(kTagBit == 0x80, "a filled slot's control byte has its top bit set");
        for (std::size_t j = 0; j <= _mask; j += 8) {
            std::uint64_t filled;
            std::memcpy(&filled, _control + j, sizeof filled);
            filled &= 0x8080808080808080u;
            for (; filled != 0; filled &= filled - 1) {
                const std::size_t from = j + ByteOfLowestBit(filled);
                const Slot& slot = _slots[from];
                const std::size_t i = FirstEmpty(control, mask, slot.hash & mask);
                control[i] = _control[from];
                PutSlot(slots[i], slot, stream);
            }
        }
        _arena.ReleaseTable(_control, TableBytes(_mask + 1));
    }
    _control = control;
    _slots = slots;
    _mask = mask;
    return true;
}

void AtomTable::PutSlot(Slot& slot, const Slot& value, bool stream) noexcept {
    if (stream) {
        StreamWord(slot.hash, value.hash);
        StreamWord(slot.atom, value.atom);
    } else {
        slot = value;
    }
}

void AtomTable::EndStreaming() noexcept {
    if (!_streaming) return;
    _streaming = false;
    FenceStreamedWords();
}

std::uint64_t AtomTable::ProbeSteps() const noexcept {
    std::uint64_t steps = 0;
    if (_control == nullptr) return 0;
    for (std::size_t i = 0; i <= _mask; ++i) {
        if (_control[i] != 0) steps += (i - _slots[i].hash) & _mask;
    }
    return steps;
}

void AtomTable::ClearAttributeMarks() noexcept {
    if (_control == nullptr) return;
    for (std::size_t i = 0; i <= _mask; ++i) {
        if (_control[i] != 0) _slots[i].atom->attributeMark = 0;
    }
}

const Atom* AtomTable::InternSlow(std::string_view text) noexcept {
    const Atom*& recent = _recent[RecentSlot(text)];
    if (text.size() > 0xFFFFFFFFu) return nullptr;
    if ((_control == nullptr || (_used + 1) * 2 > _mask + 1) && !Grow()) return nullptr;
    const std::uint64_t h = Hash(text);
    const Atom* found = nullptr;
    const std::size_t i = Probe(h, text, found);
    if (found != nullptr) {
        recent = found;
        return found;
    }
    void* mem = _arena.Allocate(sizeof(Atom) + text.size(), alignof(Atom));
    if (mem == nullptr) return nullptr;
    Atom* atom =
        new (mem) Atom{static_cast<std::uint32_t>(text.size()), 0, 0, {0}, nullptr, {&_lookups.none}};
    CopyBytes(reinterpret_cast<char*>(atom + 1), text.data(), text.size());
    _control[i] = Tag(h);
    PutSlot(_slots[i], Slot{h, atom}, Streams(_mask + 1));
    ++_used;
    recent = atom;
    return atom;
}

}  // namespace qel_detail
