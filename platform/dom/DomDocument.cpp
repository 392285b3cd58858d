#include "DomNodes.h"

#include "Assert.h"
#include "Bytes.h"
#include "DomChars.h"
#include "DomServiceObjects.h"
#include "Inlining.h"
#include "XmlChars.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace qel_detail {

#if !defined(_MSC_VER)
// The layout that keeps a parsed document within a few times its file size:
// the counts pack behind the one-byte kind, and no node carries its
// document's address (its page does).
static_assert(sizeof(DomElement) == 32, "element node grew");
static_assert(sizeof(DomAttr) == 24, "attribute node grew");
static_assert(sizeof(DomCharacterData) == 16, "blank text node grew");
static_assert(sizeof(DomViews) == 40, "views grew");
static_assert(sizeof(DomStoredText) == 24, "text node grew");
#endif
static_assert(std::is_trivially_destructible_v<DomElement>);
static_assert(std::is_trivially_destructible_v<DomStoredText>);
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

// With no loop: every array an element grows is taken and given back by it.
unsigned Log2(std::uint32_t n) noexcept {
    return n == 0 ? 0 : HighestSetBit(n);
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

DomDocument::~DomDocument() {
    if (_wide == nullptr) return;
    for (std::size_t i = 0; i <= _wideMask; ++i) {
        if (const WideAttributes* w = _wide[i]; w != nullptr && w->slots != nullptr)
            _arena.ReleaseTable(w->slots, sizeof(std::uint64_t) * (static_cast<std::size_t>(w->mask) + 1));
    }
    _arena.ReleaseTable(_wide, sizeof(WideAttributes*) * (_wideMask + 1));
}

void DomDocument::Destroy() const noexcept {
    DeleteCounted(this);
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
    if (text.size() > 0xFFFFFFFFu) return nullptr;
    // A text that starts with no blank is no run of blanks and shares no
    // copy: most values.
    if (!text.empty() && static_cast<unsigned char>(text[0]) > ' ') {
        const char* run = _arena.CopyBytes(text);
        if (run == nullptr) return nullptr;
        return NewInPage<DomStoredText>(kind, run, static_cast<std::uint32_t>(text.size()));
    }
    const DomCharacterData::Form form = BlankForm(text);
    if (form != DomCharacterData::kStored)
        return NewInPage<DomCharacterData>(kind, form, static_cast<std::uint32_t>(text.size()));
    const char* run = _arena.CopyBytes(text);
    return run != nullptr ? NewCharacterDataOfRun(kind, run, text.size()) : nullptr;
}

DomCharacterData* DomDocument::NewCharacterDataOfRun(Kind kind, const char* run, std::size_t size) {
    if (size > 0xFFFFFFFFu) return nullptr;
    const std::string_view text(run, size);
    const auto size32 = static_cast<std::uint32_t>(size);
    const char* data = run;
    if (IsShortBlank(text)) {
        const DomCharacterData::Form form = BlankForm(text);
        if (form != DomCharacterData::kStored) {
            DomCharacterData* node = NewInPage<DomCharacterData>(kind, form, size32);
            if (node != nullptr) _arena.ReleaseBytes(run, size);
            return node;
        }
        // Other blanks between elements still repeat: they share one copy.
        const Atom* atom = _atoms.Intern(text);
        if (atom == nullptr) return nullptr;
        _arena.ReleaseBytes(run, size);
        data = atom->Data();
    }
    return NewInPage<DomStoredText>(kind, data, size32);
}

DomProcessingInstruction* DomDocument::NewProcessingInstruction(std::string_view target,
                                                                std::string_view data) {
    if (data.size() > 0xFFFFFFFFu) return nullptr;
    const Atom* atom = _atoms.Intern(target);
    const char* bytes = _arena.CopyBytes(data);
    if (atom == nullptr || bytes == nullptr) return nullptr;
    return NewInPage<DomProcessingInstruction>(atom, bytes, static_cast<std::uint32_t>(data.size()));
}

namespace {
// Moves the `count` slots from `items` one up, as an attribute set before
// an element's few children does.
inline void ShiftUpByOne(QELIDOMNode** items, std::uint32_t count) noexcept {
    if (count > 8) {
        std::memmove(items + 1, items, sizeof(QELIDOMNode*) * count);
        return;
    }
    for (std::uint32_t k = count; k > 0; --k) items[k] = items[k - 1];
}
}  // namespace

// ---- Every change to the tree's links and arrays. ----
//
// Capacity is not stored: an exact array is full at its count, a grown one
// holds the next power of two, an element's single node held in place
// (kInlineNode) is full. Each rule may underestimate after removals, which
// only makes the next append reallocate early.

// Room for one more slot after the `count` used ones of `items`.
bool DomDocument::GrowSlots(QELIDOMNode**& items, std::uint32_t count, std::uint8_t& flags) noexcept {
    KOVA_ASSERT(!(flags & kInlineNode));
    // Full when exact, or when a grown array's count is a power of two (or
    // zero): its capacity is then the count itself. Deciding that with a bit
    // test keeps appending to a wide element from costing a loop per child.
    const bool exact = (flags & kExactArray) != 0;
    if (!exact && (count & (count - 1)) != 0) {
        KOVA_ASSERT(items != nullptr);
        return true;
    }
    if (count >= 0x80000000u) return false;
    const std::uint32_t grown = count == 0 ? 1 : exact ? BitCeil(count + 1) : count * 2;
    QELIDOMNode** fresh = TakeSlots(grown);
    if (fresh == nullptr) return false;
    if (count != 0) {
        CopyNodeSlots(fresh, items, count);
        RecycleSlots(items, count);
    }
    items = fresh;
    flags = static_cast<std::uint8_t>(flags & ~kExactArray);
    return true;
}

bool DomDocument::RoomForOneMore(DomElement& element) noexcept {
    const std::uint32_t count = element.NodeCount();
    if (count == 0) {
        // The first node is held in place of an array.
        element._flags = static_cast<std::uint8_t>((element._flags & ~kExactArray) | kInlineNode);
        return true;
    }
    if (element._flags & kInlineNode) {
        KOVA_ASSERT(count == 1);
        QELIDOMNode** fresh = TakeSlots(2);
        if (fresh == nullptr) return false;
        fresh[0] = element._nodes.only;
        element._nodes.array = fresh;
        element._flags = static_cast<std::uint8_t>(element._flags & ~kInlineNode);
        return true;
    }
    return GrowSlots(element._nodes.array, count, element._flags);
}

bool DomDocument::AppendChild(QELIDOMNode& parent, QELIDOMNode* child) noexcept {
    QELIDOMNode** slot = ParentSlot(child);
    KOVA_ASSERT(slot != nullptr && &parent != child);
    // A new node under an element built call by call, as a generator builds
    // a document: an ordinary array with a free slot, or no node yet, takes
    // it here with no call. The rest is the general path's.
    if (*slot == nullptr && parent.GetKind() == Kind::Element) {
        DomElement& e = *AsElement(&parent);
        const std::uint32_t count = e._attributeCount + e._childCount;
        if ((e._flags & (kExactArray | kInlineNode | kCompact | kInlineText | kWideAttributes)) == 0) {
            if (count == 0) {
                e._nodes.only = child;
                e._flags = static_cast<std::uint8_t>(e._flags | kInlineNode);
                ++e._childCount;
                *slot = &parent;
                return true;
            }
            if ((count & (count - 1)) != 0) {
                e._nodes.array[count] = child;
                ++e._childCount;
                *slot = &parent;
                return true;
            }
        }
    }
    // Both arrays change: neither may be compact.
    if (!MakeOrdinary(&parent) || !MakeOrdinary(*slot)) return false;
    if (parent.GetKind() == Kind::Element) {
        DomElement& e = *AsElement(&parent);
        if (!RoomForOneMore(e)) return false;
        // Taken out only now, so that a failure leaves it where it was; out
        // of this same parent it only frees a slot.
        RemoveChild(child, slot);
        e.Nodes()[e.NodeCount()] = child;
        ++e._childCount;
    } else {
        KOVA_ASSERT(&parent == this);
        if (!GrowSlots(_children, _childCount, _flags)) return false;
        RemoveChild(child, slot);
        _children[_childCount++] = child;
        if (child->GetKind() == Kind::Element) _documentElement = AsElement(child);
    }
    *slot = &parent;
    return true;
}

void DomDocument::RemoveChild(QELIDOMNode* child, QELIDOMNode** slot) noexcept {
    QELIDOMNode* parent = *slot;
    if (parent == nullptr) return;
    QELIDOMNode** items;
    std::uint32_t* count;
    DomElement* e = nullptr;
    if (parent->GetKind() == Kind::Element) {
        e = AsElement(parent);
        items = const_cast<QELIDOMNode**>(e->Children());
        count = &e->_childCount;
    } else {
        items = _children;
        count = &_childCount;
        if (child == _documentElement) _documentElement = nullptr;
    }
    // From the back: the node moved is most often one just appended.
    std::uint32_t i = *count;
    while (i > 0 && items[i - 1] != child) --i;
    // A node names as its parent only a node that holds it.
    KOVA_ASSERT(i > 0);
    if (i > 0) {
        std::memmove(items + i - 1, items + i, sizeof(QELIDOMNode*) * (*count - i));
        --*count;
    }
    if (e != nullptr && (e->_flags & kInlineNode) && e->NodeCount() == 0) {
        e->_nodes.array = nullptr;
        e->_flags = static_cast<std::uint8_t>(e->_flags & ~kInlineNode);
    }
    *slot = nullptr;
}

bool DomDocument::SetAttribute(DomElement& element, DomAttr* attribute) noexcept {
    KOVA_ASSERT(!attribute->_set);
    if ((element._flags & (kCompact | kInlineText | kWideAttributes)) == 0) {
        // A narrow element that is neither compact nor holds its text
        // inline: its few attributes are compared here, and a new one that
        // finds a free slot (or no node yet) goes in with no call.
        QELIDOMNode** nodes = element.Nodes();
        const std::uint32_t attributes = element._attributeCount;
        for (std::uint32_t i = 0; i < attributes; ++i) {
            auto* held = static_cast<DomAttr*>(nodes[i]);
            if (held->_name != attribute->_name) continue;
            held->_set = false;
            nodes[i] = attribute;
            attribute->_set = true;
            return true;
        }
        const std::uint32_t children = element._childCount;
        const std::uint32_t count = attributes + children;
        if (attributes + 1u < DomElement::kWideFrom && (element._flags & (kExactArray | kInlineNode)) == 0) {
            if (count == 0) {
                element._nodes.only = attribute;
                element._flags = static_cast<std::uint8_t>(element._flags | kInlineNode);
                element._attributeCount = 1;
                attribute->_set = true;
                return true;
            }
            if ((count & (count - 1)) != 0) {
                // Attributes come before the children: those move up by one.
                QELIDOMNode** at = nodes + attributes;
                ShiftUpByOne(at, children);
                at[0] = attribute;
                ++element._attributeCount;
                attribute->_set = true;
                return true;
            }
        }
        if (!AppendAttribute(element, attribute)) return false;
        attribute->_set = true;
        return true;
    }
    // An expanded element's attributes are in both of its arrays.
    if (!MakeOrdinary(element)) return false;
    const long i = FindAttribute(element, attribute->_name);
    if (i >= 0) {
        element.AttributeAt(static_cast<std::uint32_t>(i))->_set = false;
        element.Nodes()[i] = attribute;
    } else if (!AppendAttribute(element, attribute)) {
        return false;
    }
    attribute->_set = true;
    return true;
}

bool DomDocument::HoldsAttribute(const DomElement& element, const DomAttr* attribute) const noexcept {
    if (!attribute->_set) return false;
    const long i = FindAttribute(element, attribute->_name);
    return i >= 0 && element.AttributeAt(static_cast<std::uint32_t>(i)) == attribute;
}

bool DomDocument::AppendAttribute(DomElement& element, DomAttr* attribute) noexcept {
    if (!RoomForOneMore(element)) return false;
    // Attributes come before the children: shift those up by one.
    QELIDOMNode** children = element.Nodes() + element.AttributeCount();
    ShiftUpByOne(children, element._childCount);
    children[0] = attribute;
    if (CountAttribute(element)) return true;
    std::memmove(children, children + 1, sizeof(QELIDOMNode*) * element._childCount);
    if ((element._flags & kInlineNode) && element._childCount == 0) {
        element._nodes.array = nullptr;
        element._flags = static_cast<std::uint8_t>(element._flags & ~kInlineNode);
    }
    return false;
}

namespace {
// The hash of a name's or an element's address, in 32 bits. Keyed: how far
// apart atoms and elements lie in the arena is the document's to choose.
std::uint32_t HashPointer(const void* p, const HashKey& key) noexcept {
    return static_cast<std::uint32_t>(HashAddress(p, key));
}

constexpr std::uint32_t kFirstWideSlots = 2 * DomElement::kWideFrom;
}  // namespace

DomDocument::WideAttributes* DomDocument::FindWide(const DomElement& element) const noexcept {
    if (_wide == nullptr) return nullptr;
    for (std::size_t i = HashPointer(&element, _atoms.Key()) & _wideMask;; i = (i + 1) & _wideMask) {
        WideAttributes* w = _wide[i];
        if (w == nullptr) return nullptr;
        if (w->element == &element) return w;
    }
}

DomDocument::WideAttributes* DomDocument::AddWide(const DomElement& element) noexcept {
    if (_wide == nullptr || (_wideCount + 1) * 2 > _wideMask + 1) {
        const std::size_t size = _wide == nullptr ? 16 : 2 * (_wideMask + 1);
        auto* fresh = static_cast<WideAttributes**>(_arena.AllocateTable(sizeof(WideAttributes*) * size));
        if (fresh == nullptr) return nullptr;
        if (_wide != nullptr) {
            for (std::size_t j = 0; j <= _wideMask; ++j) {
                WideAttributes* w = _wide[j];
                if (w == nullptr) continue;
                std::size_t i = HashPointer(w->element, _atoms.Key()) & (size - 1);
                while (fresh[i] != nullptr) i = (i + 1) & (size - 1);
                fresh[i] = w;
            }
            _arena.ReleaseTable(_wide, sizeof(WideAttributes*) * (_wideMask + 1));
        }
        _wide = fresh;
        _wideMask = size - 1;
    }
    void* mem = _arena.Allocate(sizeof(WideAttributes), alignof(WideAttributes));
    if (mem == nullptr) return nullptr;
    auto* wide = new (mem) WideAttributes{&element, 0, {0}, 0, nullptr};
    std::size_t i = HashPointer(&element, _atoms.Key()) & _wideMask;
    while (_wide[i] != nullptr) i = (i + 1) & _wideMask;
    _wide[i] = wide;
    ++_wideCount;
    return wide;
}

bool DomDocument::IndexWide(WideAttributes& wide, const DomElement& element) noexcept {
    std::lock_guard<std::mutex> lock(_viewsMutex);
    const std::uint32_t from = wide.indexed.load(std::memory_order_relaxed);
    if (from == wide.count) return true;  // another reader did it
    const std::size_t oldSize = wide.slots == nullptr ? 0 : static_cast<std::size_t>(wide.mask) + 1;
    if (static_cast<std::uint64_t>(wide.count) * 2 > oldSize) {
        std::size_t size = oldSize == 0 ? kFirstWideSlots : oldSize;
        while (size < static_cast<std::size_t>(wide.count) * 2) size *= 2;
        if (size > 0x100000000ull) return false;
        auto* fresh = static_cast<std::uint64_t*>(_arena.AllocateTable(sizeof(std::uint64_t) * size));
        if (fresh == nullptr) return false;
        const std::size_t mask = size - 1;
        for (std::size_t j = 0; j < oldSize; ++j) {
            const std::uint64_t slot = wide.slots[j];
            if (slot == 0) continue;
            std::size_t i = (slot >> 32) & mask;
            while (fresh[i] != 0) i = (i + 1) & mask;
            fresh[i] = slot;
        }
        if (wide.slots != nullptr) _arena.ReleaseTable(wide.slots, sizeof(std::uint64_t) * oldSize);
        wide.slots = fresh;
        wide.mask = static_cast<std::uint32_t>(mask);
    }
    QELIDOMNode* const* nodes = element.Nodes();
    for (std::uint32_t k = from; k < wide.count; ++k) {
        const std::uint32_t h = HashPointer(static_cast<const DomAttr*>(nodes[k])->_name, _atoms.Key());
        std::size_t i = h & wide.mask;
        while (wide.slots[i] != 0) i = (i + 1) & wide.mask;
        wide.slots[i] = (static_cast<std::uint64_t>(h) << 32) | (static_cast<std::uint64_t>(k) + 1);
    }
    wide.indexed.store(wide.count, std::memory_order_release);
    return true;
}

std::uint64_t DomDocument::WideIndexProbeSteps(const DomElement& element) const noexcept {
    const WideAttributes* wide = FindWide(element);
    if (wide == nullptr || wide->slots == nullptr) return 0;
    std::uint64_t steps = 0;
    for (std::size_t i = 0; i <= wide->mask; ++i) {
        const std::uint64_t slot = wide->slots[i];
        if (slot != 0) steps += (i - (slot >> 32)) & wide->mask;
    }
    return steps;
}

bool DomDocument::CountWideAttribute(DomElement& element) noexcept {
    const std::uint32_t count = element.AttributeCount();
    KOVA_ASSERT(count + 1 >= DomElement::kWideFrom);
    if (count == 0xFFFFFFFFu) return false;
    // A record left by an attempt that failed is taken up again. Wide
    // elements take their attributes one after another: the latest record
    // most often answers without a probe.
    WideAttributes* wide =
        _lastWide != nullptr && _lastWide->element == &element ? _lastWide : FindWide(element);
    KOVA_ASSERT(wide != nullptr || !(element._flags & kWideAttributes));
    if (wide == nullptr) wide = AddWide(element);
    if (wide == nullptr) return false;
    _lastWide = wide;
    wide->count = count + 1;
    element._flags |= kWideAttributes;
    return true;
}

bool DomDocument::SetAttributeValue(DomAttr& attribute, std::string_view value) noexcept {
    if (value.size() > 0xFFFFFFFFu) return false;
    // The old bytes are reused when the new value fits, so that setting a
    // value over and over does not grow the document; a default's bytes are
    // other attributes' too, and stay as they are.
    if (value.size() <= attribute._size && attribute._size != 0 && !attribute._shared) {
        char* bytes = const_cast<char*>(attribute._value);
        if (!value.empty()) std::memmove(bytes, value.data(), value.size());
    } else {
        const char* bytes = _arena.CopyBytes(value);
        if (bytes == nullptr) return false;
        attribute._value = bytes;
        attribute._shared = false;
    }
    attribute._size = static_cast<std::uint32_t>(value.size());
    return true;
}

const DomDocument::SharedValue* DomDocument::NewSharedValue(std::string_view name,
                                                            std::string_view value) noexcept {
    if (value.size() > 0xFFFFFFFFu) return nullptr;
    const Atom* atom = _atoms.Intern(name);
    if (atom == nullptr) return nullptr;
    const char* bytes = _arena.CopyBytes(value);
    if (bytes == nullptr) return nullptr;
    void* memory = _arena.Allocate(sizeof(SharedValue), alignof(SharedValue));
    if (memory == nullptr) return nullptr;
    return new (memory) SharedValue{atom, bytes, static_cast<std::uint32_t>(value.size())};
}

bool DomDocument::AppendParsedTopLevel(QELIDOMNode* node) noexcept {
    if (!GrowSlots(_children, _childCount, _flags)) return false;
    _children[_childCount++] = node;
    if (node->GetKind() == Kind::Element) _documentElement = AsElement(node);
    *ParentSlot(node) = this;
    return true;
}

DomCharacterData* DomDocument::NewRunNode(std::uintptr_t word, DomElement& parent) noexcept {
    DomCharacterData* node = NewBlankText(DomCharacterData::RunForm(word), DomCharacterData::RunSize(word));
    if (node != nullptr) node->_parent = &parent;
    return node;
}

bool DomDocument::CloseParsedArray(DomElement& element, QELIDOMNode* const* nodes,
                                   std::size_t count) noexcept {
    KOVA_ASSERT(element.NodeCount() == element.AttributeCount() && count >= element.AttributeCount());
    KOVA_ASSERT(count != 1);
    if (count == 0) return true;
    if (count >= 0x80000000u) return false;
    element._nodes.array = NewExactArray(count);
    if (element._nodes.array == nullptr) return false;
    CopyNodeSlots(element._nodes.array, nodes, count);
    element._flags |= kExactArray;
    element._childCount = static_cast<std::uint32_t>(count - element.AttributeCount());
    return true;
}

bool DomDocument::MakeRunNodes(DomElement& element, QELIDOMNode** nodes, std::size_t count) noexcept {
    for (std::size_t i = element.AttributeCount(); i < count; ++i) {
        if (!DomCharacterData::IsRunWord(nodes[i])) continue;
        DomCharacterData* node = NewRunNode(reinterpret_cast<std::uintptr_t>(nodes[i]), element);
        if (node == nullptr) return false;
        nodes[i] = node;
    }
    return true;
}

QELIDOMNode* const* DomDocument::ExpandedNodes(const DomElement& element) noexcept {
    std::atomic<std::uintptr_t>& state = element.CompactState();
    std::uintptr_t now = state.load(std::memory_order_acquire);
    if (!DomElement::IsRunState(now)) return reinterpret_cast<QELIDOMNode* const*>(now);
    // As for views: readers on several threads may ask at once, and the
    // arena is not theirs to share.
    std::lock_guard<std::mutex> lock(_viewsMutex);
    now = state.load(std::memory_order_relaxed);
    if (!DomElement::IsRunState(now)) return reinterpret_cast<QELIDOMNode* const*>(now);
    const DomElement::CompactRuns runs = DomElement::RunsOfState(now);
    const std::uint32_t attributes = element.AttributeCount();
    const std::uint32_t kept = element.KeptCount();
    QELIDOMNode* const* from = element.Nodes();
    QELIDOMNode** to = NewExactArray(static_cast<std::size_t>(attributes) + element.ChildCount());
    if (to == nullptr) return nullptr;
    auto& parent = const_cast<DomElement&>(element);
    for (std::uint32_t k = 0; k < attributes; ++k) to[k] = from[k];
    QELIDOMNode** child = to + attributes;
    for (std::uint32_t k = 0; k < kept; ++k) {
        *child = NewRunNode(runs.between, parent);
        if (*child == nullptr) return nullptr;
        child[1] = from[attributes + k];
        child += 2;
    }
    *child = NewRunNode(runs.end, parent);
    if (*child == nullptr) return nullptr;
    state.store(reinterpret_cast<std::uintptr_t>(to), std::memory_order_release);
    return to;
}

bool DomDocument::MakeOrdinary(DomElement& element) noexcept {
    if (element.HoldsInlineText()) {
        DomViews* views = ViewsOf(&element);
        if (views == nullptr) return false;
        element._nodes.only = views->text;
        element._childCount = 1;
        element._flags = static_cast<std::uint8_t>((element._flags & ~kInlineText) | kInlineNode);
        return true;
    }
    if (!element.IsCompact()) return true;
    QELIDOMNode* const* expanded = ExpandedNodes(element);
    if (expanded == nullptr) return false;
    QELIDOMNode** compact = element._nodes.array;
    const std::uint32_t compactSize = element.AttributeCount() + element.KeptCount() + 1;
    element._nodes.array = const_cast<QELIDOMNode**>(expanded);
    element._flags = static_cast<std::uint8_t>(element._flags & ~kCompact);
    RecycleSlots(compact, compactSize);
    return true;
}

bool DomDocument::MakeOrdinary(QELIDOMNode* node) noexcept {
    return node == nullptr || node->GetKind() != Kind::Element || MakeOrdinary(*AsElement(node));
}

long DomDocument::FindAttribute(const DomElement& element, const Atom* name) const noexcept {
    QELIDOMNode* const* nodes = element.Nodes();
    std::uint32_t searched = element._attributeCount;  // one by one
    if (element._flags & kWideAttributes) {
        WideAttributes* wide = FindWide(element);
        KOVA_ASSERT(wide != nullptr);
        if (wide == nullptr) return -1;
        // The index is a cache of what the element holds: filling it in
        // changes nothing a reader can see. Without memory for it, the
        // attributes are searched one by one.
        if (wide->indexed.load(std::memory_order_acquire) == wide->count ||
            const_cast<DomDocument*>(this)->IndexWide(*wide, element)) {
            const std::uint32_t h = HashPointer(name, _atoms.Key());
            for (std::size_t i = h & wide->mask;; i = (i + 1) & wide->mask) {
                const std::uint64_t slot = wide->slots[i];
                if (slot == 0) return -1;
                if (static_cast<std::uint32_t>(slot >> 32) != h) continue;
                const auto position = static_cast<std::uint32_t>(slot) - 1;
                if (static_cast<const DomAttr*>(nodes[position])->_name == name)
                    return static_cast<long>(position);
            }
        }
        searched = wide->count;
    }
    for (std::uint32_t i = 0; i < searched; ++i) {
        if (static_cast<const DomAttr*>(nodes[i])->_name == name) return static_cast<long>(i);
    }
    return -1;
}

std::uint32_t DomDocument::WideAttributeCount(const DomElement& element) const noexcept {
    // A parse asks at each attribute it adds to the element it builds:
    // the latest record answers without hashing the element's address.
    const WideAttributes* wide =
        _lastWide != nullptr && _lastWide->element == &element ? _lastWide : FindWide(element);
    KOVA_ASSERT(wide != nullptr);
    return wide->count;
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

bool DomDocument::Children(const QELIDOMNode* node, ChildSpan& span) noexcept {
    span = {};
    if (node == nullptr) return true;
    switch (node->GetKind()) {
    case Kind::Element: {
        const DomElement* e = AsElement(node);
        if (e->HoldsInlineText()) {
            const DomViews* views = ViewsOf(const_cast<DomElement*>(e));
            if (views == nullptr) return false;
            span = {&views->text, 1};
            return true;
        }
        if (!e->IsCompact()) {
            span = {e->Children(), e->ChildCount()};
            return true;
        }
        QELIDOMNode* const* expanded = ExpandedNodes(*e);
        if (expanded == nullptr) return false;
        span = {expanded + e->AttributeCount(), e->ChildCount()};
        return true;
    }
    case Kind::Document: span = {_children, _childCount}; return true;
    default: return true;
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
std::size_t HashElement(const DomElement* e, const HashKey& key) noexcept {
    return static_cast<std::size_t>(HashAddress(e, key));
}
}  // namespace

DomViews* DomDocument::FindViews(const ViewTable* table, const DomElement* element) const noexcept {
    if (table == nullptr) return nullptr;
    for (std::size_t i = HashElement(element, _atoms.Key()) & table->mask;; i = (i + 1) & table->mask) {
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
                std::size_t j = HashElement(v->map._element, _atoms.Key()) & grown->mask;
                while (grown->slots[j].load(std::memory_order_relaxed) != nullptr) j = (j + 1) & grown->mask;
                grown->slots[j].store(v, std::memory_order_relaxed);
            }
        }
        _viewTable.store(grown, std::memory_order_release);
        table = grown;
    }
    // A value's text node, which its element does without, is made once,
    // here, before any reader can see the views.
    DomStoredText* text = nullptr;
    if (element->HoldsInlineText()) {
        const std::string_view bytes = element->InlineText();
        text = NewInPage<DomStoredText>(Kind::Text, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (text == nullptr) return nullptr;
        text->_parent = element;
    }
    void* mem = _arena.AllocateInPage(sizeof(DomViews));
    if (mem == nullptr) return nullptr;
    auto* views = new (mem) DomViews{DomNodeList(element), DomAttrMap(element), text};
    std::size_t i = HashElement(element, _atoms.Key()) & table->mask;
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

QELIDOMNode** DomDocument::ParentSlot(QELIDOMNode* node) noexcept {
    switch (node->GetKind()) {
    case Kind::Element: return &AsElement(node)->_parent;
    case Kind::Text:
    case Kind::CDataSection:
    case Kind::Comment: return &static_cast<DomCharacterData*>(node)->_parent;
    case Kind::ProcessingInstruction: return &static_cast<DomProcessingInstruction*>(node)->_parent;
    default: return nullptr;
    }
}

QELIDOMNode* ParentOf(const QELIDOMNode* node) noexcept {
    QELIDOMNode** slot = DomDocument::ParentSlot(const_cast<QELIDOMNode*>(node));
    return slot != nullptr ? *slot : nullptr;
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
