#include "DomNodes.h"

#include "DomChars.h"
#include "DomServiceObjects.h"
#include "parser/XmlChars.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace qel_detail {

#if !defined(_MSC_VER)
// The layout that keeps a parsed document within a few times its file size:
// the counts pack behind the one-byte kind, and no node carries its
// document's address (its page does).
static_assert(sizeof(DomElement) == 32, "element node grew");
static_assert(sizeof(DomAttr) == 32, "attribute node grew");
static_assert(sizeof(DomCharacterData) == 24, "text node grew");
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
        if (!xml::IsSpace(c)) return false;
    }
    return true;
}

}  // namespace

DomDocument::DomDocument() noexcept : RefOwner(), QELIDOMDocument(Kind::Document) {}

DomDocument* DomDocument::Create() noexcept {
    DomDocument* doc = NewCounted<DomDocument>();
    if (doc == nullptr) return nullptr;
    doc->_documentList = doc->NewInPage<DomNodeList>(static_cast<const QELIDOMNode*>(doc));
    doc->_emptyList = doc->NewInPage<DomNodeList>(static_cast<const QELIDOMNode*>(nullptr));
    if (doc->_documentList == nullptr || doc->_emptyList == nullptr) {
        doc->Destroy();
        return nullptr;
    }
    return doc;
}

void DomDocument::Destroy() const noexcept {
    delete this;
}

DomElement* DomDocument::NewElement(const Atom* name) noexcept {
    return NewInPage<DomElement>(name);
}

DomElement* DomDocument::NewElement(std::string_view name) {
    const Atom* atom = _atoms.Intern(name);
    return atom ? NewElement(atom) : nullptr;
}

DomAttr* DomDocument::NewAttribute(std::string_view name) {
    const Atom* atom = _atoms.Intern(name);
    return atom ? NewAttribute(atom) : nullptr;
}

DomAttr* DomDocument::NewAttribute(const Atom* name) noexcept {
    return NewInPage<DomAttr>(name);
}

const Atom* DomDocument::InternName(std::string_view name, bool& invalid) {
    invalid = false;
    const Atom* atom = _atoms.Find(name);
    if (atom != nullptr && atom->checkedName != 0) return atom;
    if (!IsXmlName(name)) {
        invalid = true;
        return nullptr;
    }
    if (atom == nullptr) atom = _atoms.Intern(name);
    // Atoms are shared and otherwise immutable; the mark only ever goes
    // from clear to set, under the same single writer as the document.
    if (atom != nullptr) const_cast<Atom*>(atom)->checkedName = 1;
    return atom;
}

DomCharacterData* DomDocument::NewCharacterData(Kind kind, std::string_view text) {
    const char* run = _arena.CopyBytes(text);
    return run != nullptr ? NewCharacterDataOfRun(kind, run, text.size()) : nullptr;
}

DomCharacterData* DomDocument::NewCharacterDataOfRun(Kind kind, const char* run, std::size_t size) {
    if (size > 0xFFFFFFFFu) return nullptr;
    const std::string_view text(run, size);
    const char* data = run;
    if (IsShortBlank(text)) {
        const Atom* atom = _atoms.Intern(text);
        if (atom == nullptr) return nullptr;
        _arena.ReleaseBytes(run, size);
        data = atom->Data();
    }
    return NewInPage<DomCharacterData>(kind, data, static_cast<std::uint32_t>(size));
}

DomProcessingInstruction* DomDocument::NewProcessingInstruction(std::string_view target,
                                                                std::string_view data) {
    if (data.size() > 0xFFFFFFFFu) return nullptr;
    const Atom* atom = _atoms.Intern(target);
    const char* bytes = _arena.CopyBytes(data);
    if (atom == nullptr || bytes == nullptr) return nullptr;
    return NewInPage<DomProcessingInstruction>(atom, bytes, static_cast<std::uint32_t>(data.size()));
}

// Capacity is not stored: an exact array is full at its count, a grown one
// holds the next power of two. Both rules may underestimate after removals,
// which only makes the next append reallocate early. The new slot is left
// for the caller to fill.
bool DomDocument::AppendSlot(QELIDOMNode**& items, std::uint32_t count, std::uint8_t& flags,
                             QELIDOMNode* value) noexcept {
    // Full when exact, or when a grown array's count is a power of two (or
    // zero): its capacity is then the count itself. Deciding that with a bit
    // test keeps appending to a wide element from costing a loop per child.
    const bool exact = (flags & kExactArray) != 0;
    if (exact || (count & (count - 1)) == 0) {
        const std::uint32_t capacity = count;
        if (count >= 0x80000000u) return false;
        const std::uint32_t grown = count == 0 ? 1 : exact ? BitCeil(count + 1) : count * 2;
        QELIDOMNode** fresh = TakeSlots(grown);
        if (fresh == nullptr) return false;
        if (count != 0) std::memcpy(fresh, items, sizeof(QELIDOMNode*) * count);
        if (items != nullptr && capacity != 0) RecycleSlots(items, capacity);
        items = fresh;
        flags = static_cast<std::uint8_t>(flags & ~kExactArray);
    }
    items[count] = value;
    return true;
}

bool DomDocument::AppendChild(DomElement& parent, QELIDOMNode* child) noexcept {
    if (!AppendSlot(parent._nodes, parent.NodeCount(), parent._flags, child)) return false;
    ++parent._childCount;
    return true;
}

bool DomDocument::AppendTopLevel(QELIDOMNode* child) noexcept {
    if (!AppendSlot(_children, _childCount, _flags, child)) return false;
    ++_childCount;
    return true;
}

bool DomDocument::AppendAttribute(DomElement& element, DomAttr* attribute) noexcept {
    if (!AppendSlot(element._nodes, element.NodeCount(), element._flags, attribute)) return false;
    // Attributes come before the children: shift those up by one.
    QELIDOMNode** children = element._nodes + element.AttributeCount();
    std::memmove(children + 1, children, sizeof(QELIDOMNode*) * element._childCount);
    children[0] = attribute;
    if (CountAttribute(element, element._nodes)) return true;
    std::memmove(children, children + 1, sizeof(QELIDOMNode*) * element._childCount);
    return false;
}

bool DomDocument::CountAttribute(DomElement& element, QELIDOMNode* const* attributes) noexcept {
    const std::uint32_t count = element.AttributeCount();
    if (count + 1 < DomElement::kWideFrom) {
        ++element._attributeCount;
        return true;
    }
    try {
        WideAttributes& wide = _wide[&element];
        if (!(element._flags & kWideAttributes)) {
            for (std::uint32_t i = 0; i < count; ++i)
                wide.positions.emplace(static_cast<DomAttr*>(attributes[i])->_name, i);
        }
        wide.positions.emplace(static_cast<DomAttr*>(attributes[count])->_name, count);
        wide.count = count + 1;
    } catch (...) {
        return false;
    }
    element._flags |= kWideAttributes;
    return true;
}

long DomDocument::FindAttribute(const DomElement& element, const Atom* name) const noexcept {
    if (element._flags & kWideAttributes) {
        const WideAttributes& wide = _wide.find(&element)->second;
        const auto it = wide.positions.find(name);
        return it == wide.positions.end() ? -1 : static_cast<long>(it->second);
    }
    for (std::uint32_t i = 0; i < element._attributeCount; ++i) {
        if (element.AttributeAt(i)->_name == name) return static_cast<long>(i);
    }
    return -1;
}

std::uint32_t DomDocument::WideAttributeCount(const DomElement& element) const noexcept {
    return _wide.find(&element)->second.count;
}

// Free blocks are chained through their first slot.
QELIDOMNode** DomDocument::TakeSlots(std::uint32_t capacity) noexcept {
    const unsigned k = Log2(capacity);
    if (void* block = _freeSlots[k]) {
        void** slots = static_cast<void**>(block);
        _freeSlots[k] = slots[0];
        return static_cast<QELIDOMNode**>(block);
    }
    return NewExactArray(capacity);
}

void DomDocument::RecycleSlots(QELIDOMNode** block, std::uint32_t capacity) noexcept {
    // Filed under the largest power of two it can hold.
    const unsigned k = Log2(capacity);
    void** slots = reinterpret_cast<void**>(block);
    slots[0] = _freeSlots[k];
    _freeSlots[k] = block;
}

ChildSpan DomDocument::Children(const QELIDOMNode* node) const noexcept {
    if (node == nullptr) return {};
    switch (node->GetKind()) {
    case Kind::Element: {
        const DomElement* e = AsElement(node);
        return {e->Children(), e->_childCount};
    }
    case Kind::Document: return {_children, _childCount};
    default: return {};
    }
}

// Open addressing over pointers to views; a view knows its element, so the
// slot needs no key. Tables only grow, and a replaced table stays in the
// arena, so a reader still probing it never touches freed memory.
struct DomDocument::ViewTable {
    std::size_t mask;
    std::atomic<DomViews*>* slots;
};

namespace {
std::size_t HashElement(const DomElement* e) noexcept {
    const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(h >> 24);
}
}  // namespace

DomViews* DomDocument::FindViews(const ViewTable* table, const DomElement* element) const noexcept {
    if (table == nullptr) return nullptr;
    for (std::size_t i = HashElement(element) & table->mask;; i = (i + 1) & table->mask) {
        DomViews* v = table->slots[i].load(std::memory_order_acquire);
        if (v == nullptr) return nullptr;
        if (v->map._element == element) return v;
    }
}

DomViews* DomDocument::ViewsOf(DomElement* element) noexcept {
    if (DomViews* v = FindViews(_viewTable.load(std::memory_order_acquire), element)) return v;
    // Readers on several threads may ask at once; the arena is not theirs
    // to share, so new views are made under the document's lock.
    std::lock_guard<std::mutex> lock(_viewsMutex);
    ViewTable* table = _viewTable.load(std::memory_order_relaxed);
    if (DomViews* v = FindViews(table, element)) return v;
    if (table == nullptr || (_viewCount + 1) * 2 > table->mask + 1) {
        const std::size_t size = table == nullptr ? 64 : 2 * (table->mask + 1);
        void* tableMem = _arena.Allocate(sizeof(ViewTable), alignof(ViewTable));
        void* slotMem =
            _arena.Allocate(sizeof(std::atomic<DomViews*>) * size, alignof(std::atomic<DomViews*>));
        if (tableMem == nullptr || slotMem == nullptr) return nullptr;
        auto* slots = static_cast<std::atomic<DomViews*>*>(slotMem);
        for (std::size_t i = 0; i < size; ++i) new (slots + i) std::atomic<DomViews*>(nullptr);
        auto* grown = new (tableMem) ViewTable{size - 1, slots};
        if (table != nullptr) {
            for (std::size_t i = 0; i <= table->mask; ++i) {
                DomViews* v = table->slots[i].load(std::memory_order_relaxed);
                if (v == nullptr) continue;
                std::size_t j = HashElement(v->map._element) & grown->mask;
                while (grown->slots[j].load(std::memory_order_relaxed) != nullptr) j = (j + 1) & grown->mask;
                grown->slots[j].store(v, std::memory_order_relaxed);
            }
        }
        _viewTable.store(grown, std::memory_order_release);
        table = grown;
    }
    void* mem = _arena.AllocateInPage(sizeof(DomViews));
    if (mem == nullptr) return nullptr;
    auto* views = new (mem) DomViews{DomNodeList(element), DomAttrMap(element)};
    std::size_t i = HashElement(element) & table->mask;
    while (table->slots[i].load(std::memory_order_relaxed) != nullptr) i = (i + 1) & table->mask;
    table->slots[i].store(views, std::memory_order_release);
    ++_viewCount;
    return views;
}

const DomNodeList* DomDocument::ChildList(const QELIDOMNode* node) noexcept {
    switch (node->GetKind()) {
    case Kind::Element: {
        DomViews* v = ViewsOf(AsElement(node));
        return v ? &v->list : nullptr;
    }
    case Kind::Document: return _documentList;
    default: return _emptyList;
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

const qel_detail::RefOwner* QELBaseUnknown::StandaloneOwner() const noexcept {
    using namespace qel_detail;
    switch (_kind) {
    case Kind::Document: return static_cast<const DomDocument*>(static_cast<const QELIDOMDocument*>(this));
    case Kind::Builder:
        return static_cast<const DomBuilder*>(static_cast<const QELIXMLDOMDocumentBuilder*>(this));
    case Kind::Implementation:
        return static_cast<const DomImplementation*>(static_cast<const QELIDOMImplementation*>(this));
    default: return nullptr;
    }
}
