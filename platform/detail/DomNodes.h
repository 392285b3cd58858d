// Internal: the concrete objects behind the DOM interfaces. The interfaces
// are non-virtual facades; their methods cast `this` to these classes by the
// object's kind. Nodes live in their document's arena and are never
// destroyed one by one, so every node class is trivially destructible and
// kept small: a parsed document holds millions of them.
#pragma once

#include "DomStorage.h"

#include "QELIDOMAttr.h"
#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIDOMNamedNodeMap.h"
#include "QELIDOMNodeList.h"
#include "QELIDOMText.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

namespace qel_detail {

class DomDocument;
class DomElement;
struct DomViews;

// Set when a node array was allocated at its exact size (by the parser)
// rather than at a power of two (by appending).
enum : std::uint8_t { kExactArray = 1, kWideAttributes = 2 };

// Text, CDATA section or comment: immutable character data.
class DomCharacterData final : public QELIDOMText {
public:
    DomCharacterData(Kind kind, const char* data, std::uint32_t size) noexcept
        : QELIDOMText(kind), _size(size), _data(data) {}

    [[nodiscard]] std::string_view Data() const noexcept { return {_data, _size}; }

    std::uint32_t _size;
    QELIDOMNode* _parent = nullptr;
    const char* _data;
};

class DomProcessingInstruction final : public QELIDOMNode {
public:
    DomProcessingInstruction(const Atom* target, const char* data, std::uint32_t size) noexcept
        : QELIDOMNode(Kind::ProcessingInstruction), _size(size), _target(target), _data(data) {}

    [[nodiscard]] std::string_view Data() const noexcept { return {_data, _size}; }

    std::uint32_t _size;
    QELIDOMNode* _parent = nullptr;
    const Atom* _target;
    const char* _data;
};

class DomAttr final : public QELIDOMAttr {
public:
    explicit DomAttr(const Atom* name) noexcept : QELIDOMAttr(Kind::Attribute), _name(name) {}

    [[nodiscard]] std::string_view Value() const noexcept { return {_value, _size}; }

    std::uint32_t _size = 0;
    DomElement* _ownerElement = nullptr;
    const Atom* _name;
    const char* _value = "";
};

class DomElement final : public QELIDOMElement {
public:
    explicit DomElement(const Atom* name) noexcept : QELIDOMElement(Kind::Element), _name(name) {}

    // From this many attributes on, an element's attributes are counted and
    // indexed by name in its document, so that wide elements are not
    // searched linearly.
    static constexpr std::uint32_t kWideFrom = 32;

    [[nodiscard]] std::uint32_t AttributeCount() const noexcept;
    [[nodiscard]] DomAttr* AttributeAt(std::uint32_t i) const noexcept;
    [[nodiscard]] QELIDOMNode* const* Children() const noexcept { return _nodes + AttributeCount(); }
    [[nodiscard]] std::uint32_t NodeCount() const noexcept { return AttributeCount() + _childCount; }

    std::uint8_t _flags = 0;
    // The attribute count of a narrow element (see kWideFrom).
    std::uint16_t _attributeCount = 0;
    std::uint32_t _childCount = 0;
    QELIDOMNode* _parent = nullptr;
    const Atom* _name;
    // One array: the attributes in the order they were set, then the
    // children; one pointer instead of two keeps parsed trees small.
    QELIDOMNode** _nodes = nullptr;
};

inline DomAttr* DomElement::AttributeAt(std::uint32_t i) const noexcept {
    return static_cast<DomAttr*>(_nodes[i]);
}

// A live view of a node's children; `_parent` null gives the empty list.
class DomNodeList final : public QELIDOMNodeList {
public:
    explicit DomNodeList(const QELIDOMNode* parent) noexcept
        : QELIDOMNodeList(Kind::NodeList), _parent(parent) {}
    const QELIDOMNode* _parent;
};

class DomAttrMap final : public QELIDOMNamedNodeMap {
public:
    explicit DomAttrMap(const DomElement* element) noexcept
        : QELIDOMNamedNodeMap(Kind::NamedNodeMap), _element(element) {}
    const DomElement* _element;
};

struct DomViews {
    DomNodeList list;
    DomAttrMap map;
};

// The children of a node as an array: element, document, or none.
struct ChildSpan {
    QELIDOMNode* const* items = nullptr;
    std::uint32_t count = 0;
};

class DomDocument final : public RefOwner, public QELIDOMDocument {
public:
    // A new empty document with no reference yet; nullptr when memory runs
    // out.
    static DomDocument* Create() noexcept;
    DomDocument(const DomDocument&) = delete;
    DomDocument& operator=(const DomDocument&) = delete;

    static DomDocument* From(const QELBaseUnknown* object) noexcept {
        return const_cast<DomDocument*>(static_cast<const DomDocument*>(object->GetRefOwner()));
    }

    // Node factories; nullptr when memory runs out. Names and text are taken
    // as they are: the callers check them.
    DomElement* NewElement(std::string_view name);
    DomElement* NewElement(const Atom* name) noexcept;
    DomAttr* NewAttribute(std::string_view name);
    DomAttr* NewAttribute(const Atom* name) noexcept;
    DomCharacterData* NewCharacterData(Kind kind, std::string_view text);
    // A node of `run`, the arena's latest copy of bytes, which becomes its
    // text (or is given back when the text is shared).
    DomCharacterData* NewCharacterDataOfRun(Kind kind, const char* run, std::size_t size);
    DomProcessingInstruction* NewProcessingInstruction(std::string_view target, std::string_view data);

    const Atom* Intern(std::string_view text) { return _atoms.Intern(text); }
    // The atom for `name` when it is an XML name; nullptr, with `invalid`
    // set, when it is not, and with `invalid` clear when memory runs out.
    // Each distinct name is checked once per document.
    const Atom* InternName(std::string_view name, bool& invalid);
    [[nodiscard]] const Atom* FindAtom(std::string_view text) const noexcept { return _atoms.Find(text); }
    Arena& GetArena() noexcept { return _arena; }

    // An array of exactly `count` node slots, for the parser.
    QELIDOMNode** NewExactArray(std::size_t count) noexcept {
        return static_cast<QELIDOMNode**>(
            _arena.Allocate(sizeof(QELIDOMNode*) * count, alignof(QELIDOMNode*)));
    }

    // Each gives false when memory runs out; nothing changed then. Outgrown
    // arrays are kept for reuse by later growth.
    bool AppendChild(DomElement& parent, QELIDOMNode* child) noexcept;
    bool AppendTopLevel(QELIDOMNode* child) noexcept;
    bool AppendAttribute(DomElement& element, DomAttr* attribute) noexcept;
    // Counts the attribute just placed at position AttributeCount() of
    // `attributes`, the element's attributes in order (its own array, or the
    // parser's stack); false when memory runs out.
    bool CountAttribute(DomElement& element, QELIDOMNode* const* attributes) noexcept;
    // The position of the attribute named `name`, or -1.
    [[nodiscard]] long FindAttribute(const DomElement& element, const Atom* name) const noexcept;
    [[nodiscard]] std::uint32_t WideAttributeCount(const DomElement& element) const noexcept;

    [[nodiscard]] ChildSpan Children(const QELIDOMNode* node) const noexcept;
    // The lazily made views of an element; nullptr when memory runs out.
    DomViews* ViewsOf(DomElement* element) noexcept;
    const DomNodeList* ChildList(const QELIDOMNode* node) noexcept;

    DomElement* _documentElement = nullptr;
    std::uint8_t _flags = 0;
    std::uint32_t _childCount = 0;
    QELIDOMNode** _children = nullptr;

protected:
    void Destroy() const noexcept override;

private:
    struct ViewTable;
    bool AppendSlot(QELIDOMNode**& items, std::uint32_t count, std::uint8_t& flags,
                    QELIDOMNode* value) noexcept;
    QELIDOMNode** TakeSlots(std::uint32_t capacity) noexcept;
    void RecycleSlots(QELIDOMNode** block, std::uint32_t capacity) noexcept;
    DomViews* FindViews(const ViewTable* table, const DomElement* element) const noexcept;

    Arena _arena{this};
    AtomTable _atoms{_arena};
    void* _freeSlots[32] = {};
    // Views of elements, found by element: most elements never need one,
    // so they are not worth a pointer in every element. Readers look up
    // without a lock; new views are added under `_viewsMutex`.
    std::atomic<ViewTable*> _viewTable{nullptr};
    struct WideAttributes {
        std::uint32_t count = 0;
        std::unordered_map<const Atom*, std::uint32_t> positions;
    };
    std::unordered_map<const DomElement*, WideAttributes> _wide;
    std::size_t _viewCount = 0;
    std::mutex _viewsMutex;
    DomNodeList* _documentList = nullptr;
    DomNodeList* _emptyList = nullptr;

    DomDocument() noexcept;
    template <class T>
    friend T* NewCounted() noexcept;
    // A node or view in the node pages; nullptr when memory runs out.
    template <class T, class... Args>
    T* NewInPage(Args... args) noexcept {
        static_assert(sizeof(T) % 8 == 0 && alignof(T) <= 8);
        void* mem = _arena.AllocateInPage(sizeof(T));
        return mem ? new (mem) T(args...) : nullptr;
    }
};

// The parent slot of a node that can have one (element, character data,
// processing instruction); nullptr for every other kind.
QELIDOMNode** ParentSlot(QELIDOMNode* node) noexcept;

inline std::uint32_t DomElement::AttributeCount() const noexcept {
    return (_flags & kWideAttributes) ? DomDocument::From(this)->WideAttributeCount(*this) : _attributeCount;
}

inline DomElement* AsElement(const QELIDOMNode* node) noexcept {
    return const_cast<DomElement*>(static_cast<const DomElement*>(node));
}

}  // namespace qel_detail
