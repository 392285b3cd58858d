#include "DomNodes.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace qel_detail {

#if !defined(_MSC_VER)
// The layout that keeps a parsed document within a few times its file size;
// the counts sit in the base's tail padding.
static_assert(sizeof(DomElement) == 56, "element node grew");
static_assert(sizeof(DomCharacterData) == 32, "text node grew");
#endif
static_assert(std::is_trivially_destructible_v<DomElement>);
static_assert(std::is_trivially_destructible_v<DomCharacterData>);
static_assert(std::is_trivially_destructible_v<DomProcessingInstruction>);
static_assert(std::is_trivially_destructible_v<DomAttr>);
static_assert(std::is_trivially_destructible_v<DomViews>);

namespace {

std::uint32_t BitCeil(std::uint32_t n) noexcept {
    if (n <= 1) return n;
    std::uint32_t c = 1;
    while (c < n) c <<= 1;
    return c;
}

unsigned Log2(std::uint32_t n) noexcept {
    unsigned k = 0;
    while ((n >> (k + 1)) != 0) ++k;
    return k;
}

// Whitespace between elements repeats endlessly in indented files; short
// runs of it share one interned copy.
bool IsShortBlank(std::string_view text) noexcept {
    if (text.size() > 64) return false;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return false;
    }
    return true;
}

}  // namespace

DomDocument::DomDocument() noexcept
    : RefOwner(),
      QELIDOMDocument(Kind::Document, static_cast<const RefOwner*>(this)),
      _documentList(static_cast<const RefOwner*>(this), this),
      _emptyList(static_cast<const RefOwner*>(this), nullptr) {}

void DomDocument::Destroy() const noexcept { delete this; }

DomElement* DomDocument::NewElement(const Atom* name) noexcept {
    void* mem = _arena.Allocate(sizeof(DomElement), alignof(DomElement));
    return mem ? new (mem) DomElement(this, name) : nullptr;
}

DomElement* DomDocument::NewElement(std::string_view name) {
    const Atom* atom = _atoms.Intern(name);
    return atom ? NewElement(atom) : nullptr;
}

DomAttr* DomDocument::NewAttribute(std::string_view name) {
    const Atom* atom = _atoms.Intern(name);
    if (atom == nullptr) return nullptr;
    void* mem = _arena.Allocate(sizeof(DomAttr), alignof(DomAttr));
    return mem ? new (mem) DomAttr(this, atom) : nullptr;
}

DomCharacterData* DomDocument::NewCharacterData(Kind kind, std::string_view text) {
    if (text.size() > 0xFFFFFFFFu) return nullptr;
    const char* data;
    if (IsShortBlank(text)) {
        const Atom* atom = _atoms.Intern(text);
        data = atom ? atom->Data() : nullptr;
    } else {
        data = _arena.CopyBytes(text);
    }
    if (data == nullptr) return nullptr;
    void* mem = _arena.Allocate(sizeof(DomCharacterData), alignof(DomCharacterData));
    return mem ? new (mem) DomCharacterData(kind, this, data, static_cast<std::uint32_t>(text.size()))
               : nullptr;
}

DomProcessingInstruction* DomDocument::NewProcessingInstruction(std::string_view target,
                                                                 std::string_view data) {
    if (data.size() > 0xFFFFFFFFu) return nullptr;
    const Atom* atom = _atoms.Intern(target);
    const char* bytes = _arena.CopyBytes(data);
    if (atom == nullptr || bytes == nullptr) return nullptr;
    void* mem = _arena.Allocate(sizeof(DomProcessingInstruction), alignof(DomProcessingInstruction));
    return mem ? new (mem) DomProcessingInstruction(this, atom, bytes, static_cast<std::uint32_t>(data.size()))
               : nullptr;
}

// Capacity is not stored: an exact array is full at its count, a grown one
// holds the next power of two. Both rules may underestimate after removals,
// which only makes the next append reallocate early.
bool DomDocument::AppendSlot(void**& items, std::uint32_t& count, std::uint8_t& flags,
                             std::uint8_t exactFlag, void* value) noexcept {
    const std::uint32_t capacity = (flags & exactFlag) ? count : BitCeil(count);
    if (count == capacity) {
        if (count >= 0x80000000u) return false;
        const std::uint32_t grown = count == 0 ? 1 : BitCeil(count + 1);
        void** fresh = TakeSlots(grown);
        if (fresh == nullptr) return false;
        if (count != 0) std::memcpy(fresh, items, sizeof(void*) * count);
        if (items != nullptr && capacity != 0) RecycleSlots(items, capacity);
        items = fresh;
        flags = static_cast<std::uint8_t>(flags & ~exactFlag);
    }
    items[count++] = value;
    return true;
}

void** DomDocument::TakeSlots(std::uint32_t capacity) noexcept {
    const unsigned k = Log2(capacity);
    if (void* block = _freeSlots[k]) {
        void** slots = static_cast<void**>(block);
        _freeSlots[k] = slots[0];
        return slots;
    }
    return static_cast<void**>(_arena.Allocate(sizeof(void*) * capacity, alignof(void*)));
}

void DomDocument::RecycleSlots(void** block, std::uint32_t capacity) noexcept {
    // Filed under the largest power of two it can hold.
    const unsigned k = Log2(capacity);
    block[0] = _freeSlots[k];
    _freeSlots[k] = block;
}

ChildSpan DomDocument::Children(const QELIDOMNode* node) const noexcept {
    if (node == nullptr) return {};
    switch (node->GetKind()) {
    case Kind::Element: {
        const DomElement* e = AsElement(node);
        return {e->_children, e->_childCount};
    }
    case Kind::Document: return {_children, _childCount};
    default: return {};
    }
}

DomViews* DomDocument::ViewsOf(DomElement* element) noexcept {
    DomViews* views = element->_views.load(std::memory_order_acquire);
    if (views != nullptr) return views;
    // Readers on several threads may ask at once; the arena is not theirs
    // to share, so the first request is made under the document's lock.
    std::lock_guard<std::mutex> lock(_viewsMutex);
    views = element->_views.load(std::memory_order_relaxed);
    if (views != nullptr) return views;
    void* mem = _arena.Allocate(sizeof(DomViews), alignof(DomViews));
    if (mem == nullptr) return nullptr;
    views = new (mem) DomViews{DomNodeList(this, element), DomAttrMap(this, element)};
    element->_views.store(views, std::memory_order_release);
    return views;
}

const DomNodeList* DomDocument::ChildList(const QELIDOMNode* node) noexcept {
    switch (node->GetKind()) {
    case Kind::Element: {
        DomViews* v = ViewsOf(AsElement(node));
        return v ? &v->list : nullptr;
    }
    case Kind::Document: return &_documentList;
    default: return &_emptyList;
    }
}

QELIDOMNode** ParentSlot(QELIDOMNode* node) noexcept {
    switch (node->GetKind()) {
    case Kind::Element: return &AsElement(node)->_parent;
    case Kind::Text:
    case Kind::CDataSection:
    case Kind::Comment: return &static_cast<DomCharacterData*>(node)->_parent;
    case Kind::ProcessingInstruction: return &static_cast<DomProcessingInstruction*>(node)->_parent;
    default: return nullptr;
    }
}

}  // namespace qel_detail
