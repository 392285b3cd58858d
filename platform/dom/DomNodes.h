// Internal: the concrete objects behind the DOM interfaces. The interfaces
// are non-virtual facades; their methods cast `this` to these classes by the
// object's kind. Nodes live in their document's arena and are never
// destroyed one by one, so every node class is trivially destructible and
// kept small: a parsed document holds millions of them. Their fields are
// private: only the document changes links and arrays, in one block of
// operations that keeps their rules.
#pragma once

#include "Assert.h"
#include "DomStorage.h"
#include "Inlining.h"

#include "QELIDOMAttr.h"
#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIDOMNamedNodeMap.h"
#include "QELIDOMNodeList.h"
#include "QELIDOMText.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

namespace qel_detail {

class DomDocument;
class DomElement;
struct DomViews;

// How an element keeps its nodes (see DomElement::_nodes): an array of
// exactly its count (made by the parser), one node held in place of the
// array, attributes counted in the document (see kWideFrom), children
// kept without their indentation (see DomElement::IsCompact), and a value's
// text held with no node (see DomElement::HoldsInlineText).
enum : std::uint8_t { kExactArray = 1, kWideAttributes = 2, kInlineNode = 4, kCompact = 8, kInlineText = 16 };

// Indentation is a line feed and a run of spaces or tabs: such text is one
// of these runs, so its nodes need no pointer to text of their own.
struct BlankRuns {
    static constexpr std::size_t kSpaces = 128;
    static constexpr std::size_t kTabs = 64;
    char spaces[1 + kSpaces];
    char tabs[1 + kTabs];
    constexpr BlankRuns() : spaces(), tabs() {
        spaces[0] = '\n';
        tabs[0] = '\n';
        for (std::size_t i = 1; i <= kSpaces; ++i) spaces[i] = ' ';
        for (std::size_t i = 1; i <= kTabs; ++i) tabs[i] = '\t';
    }
};
inline constexpr BlankRuns kBlankRuns{};

// Text, CDATA section or comment: immutable character data. A node of
// blanks that kBlankRuns holds is this record alone; any other is a
// DomStoredText, which adds the address of its text.
class DomCharacterData : public QELIDOMText {
public:
    [[nodiscard]] std::string_view Data() const noexcept;
    [[nodiscard]] QELIDOMNode* Parent() const noexcept { return _parent; }

    // Where the text is: its own bytes, or kBlankRuns from the line feed or
    // after it.
    enum Form : std::uint8_t { kStored, kSpacesLine, kSpaces, kTabsLine, kTabs };
    static_assert(kSpacesLine % 2 == 1 && kTabsLine % 2 == 1, "a line's run starts at its line feed");
    // The `size` bytes of kBlankRuns that `form`, not kStored, names.
    static std::string_view BlankText(Form form, std::uint32_t size) noexcept;

    // A run of kBlankRuns as one word with its lowest bit set, which no
    // node's address has: the builder keeps indentation in its list of
    // children as such words until it knows whether the element needs
    // nodes for it (see DomDocument::CloseParsedElement).
    static std::uintptr_t RunWord(Form form, std::uint32_t size) noexcept {
        return (static_cast<std::uintptr_t>(size) << 4) | (static_cast<std::uintptr_t>(form) << 1) | 1u;
    }
    static bool IsRunWord(const void* slot) noexcept {
        return (reinterpret_cast<std::uintptr_t>(slot) & 1u) != 0;
    }
    static Form RunForm(std::uintptr_t word) noexcept { return static_cast<Form>((word >> 1) & 7u); }
    static std::uint32_t RunSize(std::uintptr_t word) noexcept {
        return static_cast<std::uint32_t>((word >> 4) & 0x0FFFFFFFu);
    }

protected:
    DomCharacterData(Kind kind, Form form, std::uint32_t size) noexcept
        : QELIDOMText(kind), _form(form), _size(size) {}

private:
    friend class DomDocument;
    Form _form;
    std::uint32_t _size;
    QELIDOMNode* _parent = nullptr;
};

class DomStoredText final : public DomCharacterData {
    friend class DomDocument;
    friend class DomCharacterData;
    DomStoredText(Kind kind, const char* data, std::uint32_t size) noexcept
        : DomCharacterData(kind, kStored, size), _data(data) {}
    const char* _data;
};

inline std::string_view DomCharacterData::BlankText(Form form, std::uint32_t size) noexcept {
    const char* run = form <= kSpaces ? kBlankRuns.spaces : kBlankRuns.tabs;
    return {run + ((form - 1) & 1), size};
}

inline std::string_view DomCharacterData::Data() const noexcept {
    if (_form == kStored) return {static_cast<const DomStoredText*>(this)->_data, _size};
    return BlankText(_form, _size);
}

class DomProcessingInstruction final : public QELIDOMNode {
public:
    [[nodiscard]] const Atom* Target() const noexcept { return _target; }
    [[nodiscard]] std::string_view Data() const noexcept { return {_data, _size}; }
    [[nodiscard]] QELIDOMNode* Parent() const noexcept { return _parent; }

private:
    friend class DomDocument;
    DomProcessingInstruction(const Atom* target, const char* data, std::uint32_t size) noexcept
        : QELIDOMNode(Kind::ProcessingInstruction), _size(size), _target(target), _data(data) {}

    std::uint32_t _size;
    QELIDOMNode* _parent = nullptr;
    const Atom* _target;
    const char* _data;
};

// An attribute knows whether it is set on an element, not on which: the
// element's array knows, and a pointer back would cost every parsed
// attribute a quarter of its size.
class DomAttr final : public QELIDOMAttr {
public:
    [[nodiscard]] const Atom* Name() const noexcept { return _name; }
    [[nodiscard]] std::string_view Value() const noexcept { return {_value, _size}; }
    [[nodiscard]] bool IsSet() const noexcept { return _set; }

private:
    friend class DomDocument;
    explicit DomAttr(const Atom* name) noexcept : QELIDOMAttr(Kind::Attribute), _name(name) {}
    DomAttr(const Atom* name, const char* value, std::uint32_t size) noexcept
        : QELIDOMAttr(Kind::Attribute), _set(true), _size(size), _name(name), _value(value) {}

    bool _set = false;
    // `_value` is a default's, which every attribute that took it shares:
    // a new value is never written over it.
    bool _shared = false;
    std::uint32_t _size = 0;
    const Atom* _name;
    const char* _value = "";
};

class DomElement final : public QELIDOMElement {
public:
    // From this many attributes on, an element's attributes are counted and
    // indexed by name in its document, so that wide elements are not
    // searched linearly.
    static constexpr std::uint32_t kWideFrom = 32;

    [[nodiscard]] const Atom* Name() const noexcept { return _name; }
    [[nodiscard]] QELIDOMNode* Parent() const noexcept { return _parent; }
    [[nodiscard]] bool HasWideAttributes() const noexcept { return (_flags & kWideAttributes) != 0; }
    [[nodiscard]] std::uint32_t AttributeCount() const noexcept;
    [[nodiscard]] DomAttr* AttributeAt(std::uint32_t i) const noexcept {
        return static_cast<DomAttr*>(Nodes()[i]);
    }
    // Every child, indentation included, in every form.
    [[nodiscard]] std::uint32_t ChildCount() const noexcept { return HoldsInlineText() ? 1u : _childCount; }
    // The children of an element that is neither compact nor holds its
    // text inline.
    [[nodiscard]] QELIDOMNode* const* Children() const noexcept {
        KOVA_ASSERT(!IsCompact() && !HoldsInlineText());
        return Nodes() + AttributeCount();
    }
    [[nodiscard]] std::uint32_t NodeCount() const noexcept { return AttributeCount() + ChildCount(); }

    // A parsed element of no attributes whose one child is a text, a
    // value, holds the text itself, with no node for it: its one child is
    // made the first time someone asks for a child list that needs it
    // (see DomDocument::ViewsOf), once. A change to the element makes it an
    // ordinary one first.
    [[nodiscard]] bool HoldsInlineText() const noexcept { return (_flags & kInlineText) != 0; }
    [[nodiscard]] std::string_view InlineText() const noexcept {
        KOVA_ASSERT(HoldsInlineText());
        return {_nodes.text, _childCount};
    }
    // The attributes, then the children as they are kept: NodeCount() of
    // them, or for a compact element AttributeCount() + KeptCount(). Loops
    // take it once rather than calling AttributeAt for each.
    [[nodiscard]] QELIDOMNode* const* Nodes() const noexcept {
        return (_flags & kInlineNode) ? &_nodes.only : _nodes.array;
    }

    // A parsed element whose children are nodes other than text, each
    // after the same run of blanks (the indentation of its lines), and one
    // run of blanks after the last (the indentation of the end tag), keeps
    // only those nodes and the two runs: its indentation costs no node.
    // Its child list is the same as if it held them all (ChildCount()
    // counts them); the nodes for the runs are made the first time
    // someone asks for a child list that needs them, once, and kept beside
    // the compact array (see DomDocument::ExpandedNodes). A change to the
    // element makes it an ordinary one first.
    [[nodiscard]] bool IsCompact() const noexcept { return (_flags & kCompact) != 0; }
    // The children but the indentation of a compact element, which are
    // its children at odd positions (child i at 2 * i + 1); none of one
    // that holds its text inline; every child of any other.
    [[nodiscard]] QELIDOMNode* const* KeptChildren() const noexcept { return Nodes() + AttributeCount(); }
    [[nodiscard]] std::uint32_t KeptCount() const noexcept {
        if ((_flags & (kCompact | kInlineText)) == 0) return _childCount;
        return IsCompact() ? _childCount / 2 : 0;
    }
    // The slot after a compact element's kept children: the two runs
    // (CompactRuns) until the element is expanded, then the address of its
    // expanded array, the attributes and every child. Readers on several
    // threads may look while one expands it.
    [[nodiscard]] std::atomic<std::uintptr_t>& CompactState() const noexcept {
        KOVA_ASSERT(IsCompact());
        return *std::launder(reinterpret_cast<std::atomic<std::uintptr_t>*>(
            const_cast<QELIDOMNode**>(KeptChildren() + KeptCount())));
    }
    // CompactState's runs: the one before each kept child and the one
    // before the end tag, as RunWords.
    struct CompactRuns {
        std::uintptr_t between;
        std::uintptr_t end;
    };
    static bool IsRunState(std::uintptr_t state) noexcept { return (state & 1u) != 0; }
    static CompactRuns RunsOfState(std::uintptr_t state) noexcept {
        return {state & 0xFFFFFFFFu, state >> 32};
    }

private:
    friend class DomDocument;
    explicit DomElement(const Atom* name) noexcept : QELIDOMElement(Kind::Element), _name(name) {}

    [[nodiscard]] QELIDOMNode** Nodes() noexcept {
        return (_flags & kInlineNode) ? &_nodes.only : _nodes.array;
    }

    std::uint8_t _flags = 0;
    // The attribute count of a narrow element (see kWideFrom).
    std::uint16_t _attributeCount = 0;
    std::uint32_t _childCount = 0;
    QELIDOMNode* _parent = nullptr;
    const Atom* _name;
    // One array: the attributes in the order they were set, then the
    // children; one pointer instead of two keeps parsed trees small. An
    // element of one node (a value's text, most often) holds it here
    // instead, with kInlineNode set, and needs no array at all; with
    // kInlineText, the text of a value is here and `_childCount` is its
    // size.
    union NodeArray {
        QELIDOMNode** array;
        QELIDOMNode* only;
        const char* text;
    };
    NodeArray _nodes{nullptr};
};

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
    // The text node of an element that holds its text inline, made with
    // the views.
    QELIDOMNode* text = nullptr;
};

// The children of a node as an array: element, document, or none.
struct ChildSpan {
    QELIDOMNode* const* items = nullptr;
    std::uint32_t count = 0;
};

// Most elements have a few nodes: copies of a fixed size, in the caller's
// own code, cost less than a call.
KOVA_ALWAYS_INLINE void CopyNodeSlots(QELIDOMNode** to, QELIDOMNode* const* from,
                                      std::size_t count) noexcept {
    if (count > 16) {
        std::memcpy(to, from, sizeof(QELIDOMNode*) * count);
        return;
    }
    // Two overlapping copies of four or of eight slots cover 4 to 16.
    constexpr std::size_t kSlot = sizeof(QELIDOMNode*);
    if (count >= 8) {
        std::memcpy(to, from, 8 * kSlot);
        std::memcpy(to + count - 8, from + count - 8, 8 * kSlot);
    } else if (count >= 4) {
        std::memcpy(to, from, 4 * kSlot);
        std::memcpy(to + count - 4, from + count - 4, 4 * kSlot);
    } else {
        for (std::size_t k = 0; k < count; ++k) to[k] = from[k];
    }
}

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
    // From for an object that lives in node pages (see LivesInNodePages):
    // its page names the document, with no look at the object's kind.
    static DomDocument* FromPaged(const QELBaseUnknown* object) noexcept {
        const auto page = reinterpret_cast<std::uintptr_t>(object) & ~(kNodePageSize - 1);
        return const_cast<DomDocument*>(
            static_cast<const DomDocument*>(*reinterpret_cast<const RefOwner* const*>(page)));
    }

    // Node factories; nullptr when memory runs out. Names and text are taken
    // as they are: the callers check them. A new node has no parent.
    DomElement* NewElement(std::string_view name) noexcept {
        const Atom* atom = _atoms.Intern(name);
        return atom ? NewElement(atom) : nullptr;
    }
    DomElement* NewElement(const Atom* name) noexcept { return NewInPage<DomElement>(name); }
    DomAttr* NewAttribute(std::string_view name) noexcept {
        const Atom* atom = _atoms.Intern(name);
        return atom ? NewAttribute(atom) : nullptr;
    }
    DomAttr* NewAttribute(const Atom* name) noexcept { return NewInPage<DomAttr>(name); }
    // The same from the current node page alone: nullptr when it is full
    // (see Arena::AllocateInPageIfRoom).
    DomElement* NewElementIfRoom(const Atom* name) noexcept { return NewInRoom<DomElement>(name); }
    DomAttr* NewAttributeIfRoom(const Atom* name) noexcept { return NewInRoom<DomAttr>(name); }
    // An attribute of `name` set to `bytes`, the arena's copy of its value,
    // from the current node page alone; it is counted on its element by
    // CountParsedAttribute.
    DomAttr* NewParsedAttributeIfRoom(const Atom* name, const char* bytes, std::uint32_t size) noexcept {
        return NewInRoom<DomAttr>(name, bytes, size);
    }
    // Counts on `element` the attribute made for it so (see
    // SetParsedAttribute); false when memory runs out.
    bool CountParsedAttribute(DomElement& element) noexcept { return CountAttribute(element); }
    DomCharacterData* NewCharacterData(Kind kind, std::string_view text);
    // A node of `run`, the arena's latest copy of bytes, which becomes its
    // text (or is given back when the text is shared).
    DomCharacterData* NewCharacterDataOfRun(Kind kind, const char* run, std::size_t size);
    // NewCharacterDataOfRun for a text whose first byte is no blank, so
    // that it shares no copy (the builder's common case, inline).
    DomCharacterData* NewTextOfRun(const char* run, std::size_t size) noexcept {
        KOVA_ASSERT(size != 0 && static_cast<unsigned char>(run[0]) > ' ');
        if (size > 0xFFFFFFFFu) return nullptr;
        return NewInPage<DomStoredText>(Kind::Text, run, static_cast<std::uint32_t>(size));
    }
    DomProcessingInstruction* NewProcessingInstruction(std::string_view target, std::string_view data);
    // The run of kBlankRuns that `text` is, or kStored; a text node of such
    // a run needs no bytes of its own (NewBlankText).
    static DomCharacterData::Form BlankForm(std::string_view text) noexcept;
    DomCharacterData* NewBlankText(DomCharacterData::Form form, std::uint32_t size) noexcept {
        return NewInPage<DomCharacterData>(Kind::Text, form, size);
    }

    const Atom* Intern(std::string_view text) noexcept { return _atoms.Intern(text); }
    void ClearAttributeMarks() noexcept { _atoms.ClearAttributeMarks(); }
    // For the whole of a parse (see AtomTable::StartStreaming).
    void StartStreamingNames() noexcept { _atoms.StartStreaming(); }
    void EndStreamingNames() noexcept { _atoms.EndStreaming(); }
    // The atom for `name` when it is an XML name; nullptr, with `invalid`
    // set, when it is not, and with `invalid` clear when memory runs out.
    // Each distinct name is checked once per document.
    const Atom* InternName(std::string_view name, bool& invalid);
    [[nodiscard]] const Atom* FindAtom(std::string_view text) const noexcept { return _atoms.Find(text); }
    // FindAtom as far as the recent slots answer (see AtomTable::FindRecent).
    [[nodiscard]] const Atom* FindRecentAtom(std::string_view text) const noexcept {
        return _atoms.FindRecent(text);
    }
    [[nodiscard]] const Atom* FindRecentShortAtom(std::string_view text) const noexcept {
        return _atoms.FindRecentShort(text);
    }
    // FindAtom of a terminated text where the order of a reader's lookups
    // answers it (see AtomTable::FindTerminatedGuessed), and of any.
    [[nodiscard]] KOVA_ALWAYS_INLINE const Atom* FindGuessedAtom(const char* name) const noexcept {
        return _atoms.FindTerminatedGuessed(name);
    }
    [[nodiscard]] const Atom* FindTerminatedAtom(const char* name, std::size_t size) const noexcept {
        return _atoms.FindTerminatedSlow(name, size);
    }
    Arena& GetArena() noexcept { return _arena; }

    // Reading the tree.
    [[nodiscard]] DomElement* DocumentElement() const noexcept { return _documentElement; }
    // The children of this document.
    [[nodiscard]] ChildSpan TopLevel() const noexcept { return {_children, _childCount}; }
    // How many children `node` has (none for a node that can have none).
    [[nodiscard]] std::uint32_t ChildCount(const QELIDOMNode* node) const noexcept {
        if (node == nullptr) return 0;
        if (node->GetKind() == Kind::Element) return static_cast<const DomElement*>(node)->ChildCount();
        return node->GetKind() == Kind::Document ? _childCount : 0;
    }
    // Every child of `node` in `span`, making a compact element's
    // indentation nodes when it has none yet; false when memory runs out.
    bool Children(const QELIDOMNode* node, ChildSpan& span) noexcept;
    // The attributes and every child of a compact element, in an array
    // made once (see DomElement::IsCompact); nullptr when memory runs out.
    // Readers on several threads may ask at once.
    QELIDOMNode* const* ExpandedNodes(const DomElement& element) noexcept;
    // The position of the attribute named `name`, or -1.
    [[nodiscard]] long FindAttribute(const DomElement& element, const Atom* name) const noexcept;
    [[nodiscard]] std::uint32_t WideAttributeCount(const DomElement& element) const noexcept;
    // The lazily made views of an element; nullptr when memory runs out.
    DomViews* ViewsOf(DomElement* element) noexcept;
    const DomNodeList* ChildList(const QELIDOMNode* node) noexcept;

    // Every change to the tree's links and node arrays is one of these, so
    // that the rules they keep (who points at whom, how large an array is)
    // live here alone. Each that can fail gives false when memory runs out,
    // with nothing changed then. The DOM's own rules (what may go where)
    // are the callers' to check.
    //
    // Makes `child` the last child of `parent`, an element or this
    // document, taking it first from the parent it had (the DOM has no
    // other way to remove a child).
    bool AppendChild(QELIDOMNode& parent, QELIDOMNode* child) noexcept;
    // Sets `attribute`, which must be on no element, on `element`: in place
    // of the attribute of the same name, which is then on none, else after
    // the others.
    bool SetAttribute(DomElement& element, DomAttr* attribute) noexcept;
    // True when `attribute` is one of `element`'s.
    [[nodiscard]] bool HoldsAttribute(const DomElement& element, const DomAttr* attribute) const noexcept;
    bool SetAttributeValue(DomAttr& attribute, std::string_view value) noexcept;
    // The parser's build path, in document order: a top-level node, each
    // node under an open element, each attribute of it, then the element's
    // nodes, attributes first, once it ends. The element keeps an array of
    // exactly their number.
    bool AppendParsedTopLevel(QELIDOMNode* node) noexcept;
    static void SetParsedParent(DomElement* node, DomElement* parent) noexcept { node->_parent = parent; }
    static void SetParsedParent(DomCharacterData* node, DomElement* parent) noexcept {
        node->_parent = parent;
    }
    static void SetParsedParent(DomProcessingInstruction* node, DomElement* parent) noexcept {
        node->_parent = parent;
    }
    bool SetParsedAttribute(DomElement& element, DomAttr* attribute, std::string_view value) noexcept {
        if (value.size() > 0xFFFFFFFFu) return false;
        attribute->_value = _arena.CopyBytes(value);
        if (attribute->_value == nullptr) return false;
        attribute->_size = static_cast<std::uint32_t>(value.size());
        attribute->_set = true;
        return CountAttribute(element);
    }
    // A default of the document type declaration, stored once for every
    // element that takes it; nullptr when memory runs out.
    struct SharedValue {
        const Atom* name;
        const char* bytes;
        std::uint32_t size;
    };
    const SharedValue* NewSharedValue(std::string_view name, std::string_view value) noexcept;
    // SetParsedAttribute with that value, not a copy of it.
    bool SetParsedSharedAttribute(DomElement& element, DomAttr* attribute,
                                  const SharedValue& value) noexcept {
        attribute->_value = value.bytes;
        attribute->_size = value.size;
        attribute->_set = true;
        attribute->_shared = true;
        return CountAttribute(element);
    }
    // The element's nodes are its attributes, then its children.
    bool CloseParsedElement(DomElement& element, QELIDOMNode* const* nodes, std::size_t count) noexcept {
        if (count != 1) return CloseParsedArray(element, nodes, count);
        // A value's text, most often: held in place of an array.
        KOVA_ASSERT(element.NodeCount() == element.AttributeCount() && !element.HasWideAttributes());
        KOVA_ASSERT(!element.HoldsInlineText());
        element._nodes.only = nodes[0];
        element._flags |= kInlineNode;
        element._childCount = 1u - element._attributeCount;
        return true;
    }
    // An element of no attributes and no child but `text`, a value's,
    // whose bytes are the document's: it holds them itself (see
    // DomElement::HoldsInlineText).
    bool CloseValueElement(DomElement& element, const char* text, std::size_t size) noexcept {
        KOVA_ASSERT(element.NodeCount() == 0 && size != 0);
        if (size > 0xFFFFFFFFu) return false;
        element._nodes.text = text;
        element._childCount = static_cast<std::uint32_t>(size);
        element._flags |= kInlineText;
        return true;
    }
    // The same for the nodes a compact element keeps, with `runs` its
    // CompactState (see DomElement::IsCompact).
    bool CloseCompactElement(DomElement& element, QELIDOMNode* const* nodes, std::size_t count,
                             std::uintptr_t runs) noexcept;
    // Makes text nodes of the RunWords (see DomCharacterData) among the
    // children in `nodes`, as CloseParsedElement takes them; false when
    // memory runs out.
    bool MakeRunNodes(DomElement& element, QELIDOMNode** nodes, std::size_t count) noexcept;
    // For tests of the hash: the slots that finding each indexed attribute
    // of `element` by name passes over before it reaches its own, summed.
    [[nodiscard]] std::uint64_t WideIndexProbeSteps(const DomElement& element) const noexcept;
    // The document's name table, for the same tests.
    [[nodiscard]] const AtomTable& Atoms() const noexcept { return _atoms; }

protected:
    void Destroy() const noexcept override;

private:
    struct ViewTable;
    // The parent slot of a node that can have one (element, character
    // data, processing instruction); nullptr for every other kind.
    static QELIDOMNode** ParentSlot(QELIDOMNode* node) noexcept;
    friend QELIDOMNode* ParentOf(const QELIDOMNode* node) noexcept;
    // Takes `child`, whose parent slot is `slot`, out of its parent's
    // children; nothing when it has none.
    void RemoveChild(QELIDOMNode* child, QELIDOMNode** slot) noexcept;
    // Makes a compact element an ordinary one, expanding it first; false
    // when memory runs out, with nothing changed then.
    bool MakeOrdinary(DomElement& element) noexcept;
    // The same for any node or none: true for all but a compact element.
    bool MakeOrdinary(QELIDOMNode* node) noexcept;
    // A text node of `word`'s run (see DomCharacterData::RunWord) under
    // `parent`; nullptr when memory runs out.
    DomCharacterData* NewRunNode(std::uintptr_t word, DomElement& parent) noexcept;
    bool GrowSlots(QELIDOMNode**& items, std::uint32_t count, std::uint8_t& flags) noexcept;
    // CloseParsedElement of any number of nodes but one.
    bool CloseParsedArray(DomElement& element, QELIDOMNode* const* nodes, std::size_t count) noexcept;
    bool RoomForOneMore(DomElement& element) noexcept;
    bool AppendAttribute(DomElement& element, DomAttr* attribute) noexcept;
    bool CountAttribute(DomElement& element) noexcept {
        if (!(element._flags & kWideAttributes) && element._attributeCount + 1u < DomElement::kWideFrom) {
            ++element._attributeCount;
            return true;
        }
        return CountWideAttribute(element);
    }
    bool CountWideAttribute(DomElement& element) noexcept;
    QELIDOMNode** TakeSlots(std::uint32_t capacity) noexcept;
    void RecycleSlots(QELIDOMNode** block, std::uint32_t capacity) noexcept;
    DomViews* FindViews(const ViewTable* table, const DomElement* element) const noexcept;
    // An array of exactly `count` node slots.
    QELIDOMNode** NewExactArray(std::size_t count) noexcept {
        return static_cast<QELIDOMNode**>(
            _arena.Allocate(sizeof(QELIDOMNode*) * count, alignof(QELIDOMNode*)));
    }

    Arena _arena{this};
    AtomTable _atoms{_arena};
    DomElement* _documentElement = nullptr;
    std::uint8_t _flags = 0;
    std::uint32_t _childCount = 0;
    QELIDOMNode** _children = nullptr;
    void* _freeSlots[32] = {};
    // Views of elements, found by element: most elements never need one,
    // so they are not worth a pointer in every element. Readers look up
    // without a lock; new views are added under `_viewsMutex`.
    std::atomic<ViewTable*> _viewTable{nullptr};
    // The attributes of a wide element (see kWideFrom): their count, and
    // their positions by name in open addressing. A slot is the position
    // plus one in its low half (0: empty) and the name's hash in its high
    // half, so a probe reads an attribute only when the hashes agree and
    // growing reads none. Setting an attribute only counts it: the first
    // lookup by name indexes those not indexed yet, under `_viewsMutex`,
    // so that a parse does not pay for an index that no one may read (on
    // an element of a million attributes it is a table beyond the caches).
    struct WideAttributes {
        const DomElement* element;
        std::uint32_t count;
        std::atomic<std::uint32_t> indexed;  // the first `indexed` are in `slots`
        std::uint32_t mask;                  // slot count - 1, once there are slots
        std::uint64_t* slots;
    };
    [[nodiscard]] WideAttributes* FindWide(const DomElement& element) const noexcept;
    WideAttributes* AddWide(const DomElement& element) noexcept;
    // Indexes the attributes of `element` not indexed yet; false when
    // memory runs out.
    bool IndexWide(WideAttributes& wide, const DomElement& element) noexcept;
    // Wide elements' records by element, in open addressing.
    WideAttributes** _wide = nullptr;
    std::size_t _wideMask = 0;
    std::size_t _wideCount = 0;
    // Only the writer reads or writes it (readers use FindWide).
    WideAttributes* _lastWide = nullptr;
    std::size_t _viewCount = 0;
    std::mutex _viewsMutex;
    DomNodeList* _documentList = nullptr;
    DomNodeList* _emptyList = nullptr;

    DomDocument() noexcept;
    ~DomDocument() override;
    template <class T>
    friend T* NewCounted() noexcept;
    template <class T>
    friend void DeleteCounted(const T* object) noexcept;
    // A node or view in the node pages; nullptr when memory runs out.
    template <class T, class... Args>
    T* NewInPage(Args... args) noexcept {
        static_assert(sizeof(T) % 8 == 0 && alignof(T) <= 8);
        void* mem = _arena.AllocateInPage(sizeof(T));
        return mem ? new (mem) T(args...) : nullptr;
    }
    template <class T, class... Args>
    T* NewInRoom(Args... args) noexcept {
        static_assert(sizeof(T) % 8 == 0 && alignof(T) <= 8);
        void* mem = _arena.AllocateInPageIfRoom(sizeof(T));
        return mem ? new (mem) T(args...) : nullptr;
    }
};

// The parent of a node that can have one (element, character data,
// processing instruction); nullptr when it has none and for every other
// kind.
QELIDOMNode* ParentOf(const QELIDOMNode* node) noexcept;

inline std::uint32_t DomElement::AttributeCount() const noexcept {
    return (_flags & kWideAttributes) ? DomDocument::From(this)->WideAttributeCount(*this) : _attributeCount;
}

// One pass: indentation is read once per text node of a parse.
inline DomCharacterData::Form DomDocument::BlankForm(std::string_view text) noexcept {
    using F = DomCharacterData;
    const char* p = text.data();
    const char* end = p + text.size();
    if (p == end) return F::kStored;
    const bool line = *p == '\n';
    // The indentation of a file indented with spaces, up to 15 of them:
    // compared as a whole.
    if (line && text.size() <= 16 && SameShortBytes(text.data(), kBlankRuns.spaces, text.size()))
        return F::kSpacesLine;
    if (line && ++p == end) return F::kSpacesLine;
    const char c = *p;
    if (c != ' ' && c != '\t') return F::kStored;
    const std::size_t run = static_cast<std::size_t>(end - p);
    if (run > (c == ' ' ? BlankRuns::kSpaces : BlankRuns::kTabs)) return F::kStored;
    while (++p != end) {
        if (*p != c) return F::kStored;
    }
    if (c == ' ') return line ? F::kSpacesLine : F::kSpaces;
    return line ? F::kTabsLine : F::kTabs;
}

// In the builder's end tag that closes it, most elements' with children in
// an indented file: no call.
KOVA_ALWAYS_INLINE bool DomDocument::CloseCompactElement(DomElement& element, QELIDOMNode* const* nodes,
                                                         std::size_t count, std::uintptr_t runs) noexcept {
    const std::uint32_t attributes = element.AttributeCount();
    KOVA_ASSERT(element.NodeCount() == attributes && count > attributes && DomElement::IsRunState(runs));
    // As many children as an ordinary element may have.
    if (count - attributes >= 0x40000000u) return false;
    // The state slot after the kept nodes.
    QELIDOMNode** to = NewExactArray(count + 1);
    if (to == nullptr) return false;
    CopyNodeSlots(to, nodes, count);
    new (to + count) std::atomic<std::uintptr_t>(runs);
    element._nodes.array = to;
    element._flags |= kExactArray | kCompact;
    element._childCount = static_cast<std::uint32_t>(2 * (count - attributes) + 1);
    return true;
}

inline DomElement* AsElement(const QELIDOMNode* node) noexcept {
    return const_cast<DomElement*>(static_cast<const DomElement*>(node));
}

}  // namespace qel_detail
