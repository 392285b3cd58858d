// Internal: builds a document from the parser's events. Children of each
// open element gather on one shared stack and are copied into an array of
// exactly their number when the element ends (a single one is held in the
// element itself), so a parsed tree wastes no slots and the build never
// recurses. The parser is compiled for this class (it has the events of a
// DocumentSink, without their virtual calls), and the events of every
// element and text are inline here.
#pragma once

#include "DocumentSink.h"
#include "DomNodes.h"
#include "Inlining.h"

namespace qel_detail {

class DomTreeSink final {
public:
    // Fills `document`, which must be new and empty.
    // `lastMark` is where the elements' marks (see AttributeName) start
    // counting after: tests start them just before they wrap. Without
    // `compact`, every element keeps its indentation as nodes (see
    // DomElement::IsCompact): tests compare the two forms.
    explicit DomTreeSink(DomDocument& document, std::uint32_t lastMark = 0, bool compact = true) noexcept
        : _document(document), _open(document.GetArena()), _pending(document.GetArena()), _mark(lastMark),
          _compact(compact) {
        _document.StartStreamingNames();
    }
    DomTreeSink(const DomTreeSink&) = delete;
    DomTreeSink& operator=(const DomTreeSink&) = delete;
    // The document is whole, and readable from any thread, once its sink
    // has gone.
    ~DomTreeSink() { _document.EndStreamingNames(); }

    bool StartElement(std::string_view name);
    bool Attribute(std::string_view name, std::string_view value);
    // The same in two steps (see DocumentParser): a name the element has
    // already is found by its atom, which carries the mark of the last
    // element that took it, and sets `repeated`.
    bool AttributeName(std::string_view name, bool& repeated);
    bool AttributeValue(std::string_view value);
    // Both steps in one, where the parser has read the value with the name.
    // Out of line: inline, it leaves its caller short of registers.
    AttributeTaken NamedAttribute(std::string_view name, std::string_view value);
    // A default of the document type declaration: the document stores its
    // value once, at its first use (`stored` is then null and becomes its
    // record), and every element that takes it shares that copy.
    bool DefaultAttribute(std::string_view name, std::string_view value, const void*& stored);
    bool EndAttributes();
    bool EndElement();
    bool Text(std::string_view text);
    bool Comment(std::string_view text);
    bool ProcessingInstruction(std::string_view target, std::string_view data);

private:
    // The events whole, out of line: the inline ones above take only the
    // common case, which makes no call and so saves no registers, and hand
    // every other to these before they have changed anything.
    bool StartElementSlow(std::string_view name);
    // StartElementSlow of the atom of the element's name.
    bool StartElementOf(const Atom* name);
    bool AttributeNameSlow(std::string_view name, bool& repeated);
    // AttributeNameSlow of the atom of the attribute's name.
    bool AttributeOf(const Atom* name, bool& repeated);
    // NamedAttribute's, `atom` the atom of `name` or null when it is not known.
    AttributeTaken AttributeSlow(const Atom* atom, std::string_view name, std::string_view value);
    // The atom of `name`, of 1 to 16 bytes, when it is the name that came
    // after the previous one the last time (in a regular document, most
    // names are) or a recent slot holds it; null, with nothing changed,
    // for any other.
    const Atom* FindNextName(std::string_view name) noexcept;
    // `atom` is the name that came now, the one after the previous.
    void Follows(const Atom* atom) noexcept {
        _lastName->nextName = atom;
        _lastName = atom;
    }
    bool EndElementSlow();
    // EndElement after indentation: the end tag of a compact element, most
    // often, whose last run that indentation is.
    bool EndAfterBlank();
    bool FlushText();
    // FlushText for all but indentation inside the document element.
    bool FlushOtherText();
    // A piece of text after the first of its node.
    bool MoreText(std::string_view text);
    // The first piece of a node's text when it is no blank run: a copy.
    bool FirstRun(std::string_view text);
    // `Node` the node's own class, so that setting its parent needs no
    // test of its kind.
    template <class Node>
    bool AddChild(Node* node) noexcept {
        if (_open.Empty()) {
            // Top level: the document element, comments and processing
            // instructions, appended to the document as they come.
            return _document.AppendParsedTopLevel(node);
        }
        Open& open = _open.Back();
        DomDocument::SetParsedParent(node, open.element);
        if (open.order <= Order::AfterRun) {
            open.order = Order::AfterNode;
        } else if (open.order == Order::Start) {
            open.order = Order::Irregular;
        } else if (open.order > Order::IrregularRuns && !Disorder(open)) {
            return false;
        }
        return _pending.Push(node);
    }
    // A run of indentation under the open element.
    bool AddRun(std::uintptr_t word);

    // How far the children of an open element are regular indentation
    // (see DomElement::IsCompact): a run, a node, the same run, a node,
    // ..., and a run of any length before the end tag. While they are,
    // the runs are not on the stack: `between` and `end` stand for them.
    // In an order that lets the events test few of them.
    enum class Order : unsigned char {
        FirstRun,       // `between`, the first child
        AfterRun,       // `between` after a node
        Start,          // no child yet
        Irregular,      // every child is on the stack, and no run
        IrregularRuns,  // every child is on the stack, runs as RunWords
        AfterNode,      // a node after `between`
        AfterEnd,       // `end`, another run, after a node: nothing more may come
    };
    struct Open {
        DomElement* element;
        std::size_t firstChild;  // into _pending
        std::uintptr_t between;
        std::uintptr_t end;
        Order order;
    };
    // Puts the runs that `open` stands for on the stack where they belong,
    // which makes it IrregularRuns; false when memory runs out.
    bool Disorder(Open& open) noexcept;

    // The stacks take their memory from the document's arena, so that
    // running out while they grow is reported as running out of memory.
    DomDocument& _document;
    ScratchVector<Open> _open;
    ScratchVector<QELIDOMNode*> _pending;
    // Character data of the node being gathered: copied straight into the
    // document, each piece after the previous one there (see MoreText).
    // Indentation, which most text between elements is, is noted as its
    // run of kBlankRuns (`_blank`, its RunWord), copied nowhere and waits among the
    // children as a RunWord, made a node only if its element needs one.
    // Pieces: a run of more than one piece, which may be blanks still.
    enum class TextState : unsigned char { None, Blank, Run, Pieces };
    TextState _textState = TextState::None;
    std::uintptr_t _blank = 0;
    const char* _run = nullptr;
    std::size_t _runSize = 0;
    // The mark of the element started last, whose start tag the attributes
    // that come belong to; new for each element, and 0 for none.
    std::uint32_t _mark;
    // The name of the last element or attribute, whose nextName guesses
    // the next (see FindNextName); before the first, a name of no bytes.
    Atom _noName{0, 0, 0, {0}, nullptr, {nullptr}};
    const Atom* _lastName = &_noName;
    DomAttr* _attribute = nullptr;   // the one named, awaiting its value
    DomElement* _element = nullptr;  // the element started last, which it is on
    bool _compact;
};

inline bool DomTreeSink::FlushText() {
    if (_textState == TextState::None) return true;
    // Indentation inside the document element, most text of most files, is
    // no node here.
    if (_textState == TextState::Blank && !_open.Empty()) {
        _textState = TextState::None;
        return AddRun(_blank);
    }
    return FlushOtherText();
}

// In the parser's loop even where the compiler would rather not: as a call
// it saves and restores registers that inline it does without.
KOVA_ALWAYS_INLINE bool DomTreeSink::StartElement(std::string_view name) {
    // A tag as guessed or recent under an open element, after nothing or the
    // indentation it repeats, with room for the node and on both stacks.
    const Atom* atom = FindNextName(name);
    if (atom == nullptr) return StartElementSlow(name);
    if (_open.Empty() || !_open.HasRoom() || !_pending.HasRoom() || _mark + 1 == 0)
        return StartElementOf(atom);
    Open& parent = _open.Back();
    Order order = parent.order;
    std::uintptr_t between = parent.between;
    if (_textState != TextState::None) {
        if (_textState != TextState::Blank) return StartElementOf(atom);
        const std::uintptr_t word = _blank;
        if (order == Order::Start) {
            between = word;
            order = Order::FirstRun;
        } else if (order == Order::AfterNode && word == between) {
            order = Order::AfterRun;
        } else {
            return StartElementOf(atom);
        }
    }
    // As AddChild has it.
    if (order <= Order::AfterRun) {
        order = Order::AfterNode;
    } else if (order == Order::Start) {
        order = Order::Irregular;
    } else if (order > Order::IrregularRuns) {
        return StartElementOf(atom);
    }
    DomElement* e = _document.NewElementIfRoom(atom);
    if (e == nullptr) return StartElementOf(atom);
    _textState = TextState::None;
    parent.between = between;
    parent.order = order;
    DomDocument::SetParsedParent(e, parent.element);
    _pending.PushInRoom(e);
    _element = e;
    ++_mark;
    _open.PushInRoom(Open{e, _pending.Size(), 0, 0, _compact ? Order::Start : Order::Irregular});
    return true;
}

inline bool DomTreeSink::Attribute(std::string_view name, std::string_view value) {
    // The parser has checked the names itself: none comes twice.
    bool repeated = false;
    return AttributeName(name, repeated) && !repeated && AttributeValue(value);
}

inline const Atom* DomTreeSink::FindNextName(std::string_view name) noexcept {
    const Atom* next = _lastName->nextName;
    const std::size_t n = name.size();
    if (next == nullptr || next->size != n || n - 1 >= 16 || !SameShortBytes(next->Data(), name.data(), n)) {
        next = _document.FindRecentShortAtom(name);
        if (next == nullptr) return nullptr;
        _lastName->nextName = next;
    }
    _lastName = next;
    return next;
}

inline bool DomTreeSink::AttributeName(std::string_view name, bool& repeated) {
    // A name that came as guessed or is recent, with room for the node and
    // on the stack.
    const Atom* atom = FindNextName(name);
    if (atom == nullptr) return AttributeNameSlow(name, repeated);
    if (_open.Empty() || !_pending.HasRoom()) return AttributeOf(atom, repeated);
    if (atom->attributeMark == _mark) {
        repeated = true;
        return true;
    }
    DomAttr* attribute = _document.NewAttributeIfRoom(atom);
    if (attribute == nullptr) return AttributeOf(atom, repeated);
    _attribute = attribute;
    _pending.PushInRoom(attribute);
    atom->attributeMark = _mark;
    return true;
}

inline bool DomTreeSink::AttributeValue(std::string_view value) {
    return _document.SetParsedAttribute(*_element, _attribute, value);
}

inline bool DomTreeSink::DefaultAttribute(std::string_view name, std::string_view value,
                                          const void*& stored) {
    if (_open.Empty()) return false;
    if (stored == nullptr) {
        stored = _document.NewSharedValue(name, value);
        if (stored == nullptr) return false;
    }
    const auto& shared = *static_cast<const DomDocument::SharedValue*>(stored);
    // The parser has checked the names itself: the element has no
    // attribute of this name.
    DomAttr* attribute = _document.NewAttribute(shared.name);
    if (attribute == nullptr || !_pending.Push(attribute)) return false;
    shared.name->attributeMark = _mark;
    return _document.SetParsedSharedAttribute(*_open.Back().element, attribute, shared);
}

inline bool DomTreeSink::EndAttributes() {
    return !_open.Empty();
}

inline bool DomTreeSink::AddRun(std::uintptr_t word) {
    Open& open = _open.Back();
    if (open.order == Order::AfterNode) {
        if (word == open.between) {
            open.order = Order::AfterRun;
        } else {
            open.end = word;
            open.order = Order::AfterEnd;
        }
        return true;
    }
    if (open.order == Order::Start) {
        open.between = word;
        open.order = Order::FirstRun;
        return true;
    }
    if (open.order == Order::Irregular) {
        open.order = Order::IrregularRuns;
    } else if (open.order != Order::IrregularRuns && !Disorder(open)) {
        // Runs are never next to each other, but should they be.
        return false;
    }
    return _pending.Push(reinterpret_cast<QELIDOMNode*>(word));
}

inline bool DomTreeSink::EndElement() {
    // A value's text, most often, which starts with no blank. Its element,
    // of no attribute and no other child, holds it inline.
    if ((_textState == TextState::Run || _textState == TextState::Pieces) && _compact && !_open.Empty() &&
        static_cast<unsigned char>(_run[0]) > ' ' && _pending.Size() == _open.Back().firstChild) {
        _textState = TextState::None;
        if (!_document.CloseValueElement(*_open.Back().element, _run, _runSize)) return false;
        _open.Pop();
        return true;
    }
    return _textState == TextState::Blank ? EndAfterBlank() : EndElementSlow();
}

// In the parser's loop, as StartElement is: as a call it costs the loop
// its pointers in registers.
KOVA_ALWAYS_INLINE bool DomTreeSink::Text(std::string_view text) {
    // The first piece of a node is most often all of it.
    if (_textState != TextState::None) return MoreText(text);
    const std::size_t n = text.size();
    _runSize = n;
    // The indentation of a file indented with spaces, whose run word is
    // known from its length alone.
    if (n - 1 < 16 && text[0] == '\n' && SameShortBytes(text.data(), kBlankRuns.spaces, n)) {
        _blank = DomCharacterData::RunWord(DomCharacterData::kSpacesLine, static_cast<std::uint32_t>(n));
        _textState = TextState::Blank;
        return true;
    }
    const DomCharacterData::Form blank = DomDocument::BlankForm(text);
    if (blank != DomCharacterData::kStored) {
        // As the events that follow compare it.
        _blank = DomCharacterData::RunWord(blank, static_cast<std::uint32_t>(text.size()));
        _textState = TextState::Blank;
        return true;
    }
    // A value's text, most often, short enough to copy with no call.
    const char* run = _document.GetArena().CopyShortBytesIfRoom(text);
    if (run == nullptr) return FirstRun(text);
    _run = run;
    _textState = TextState::Run;
    return true;
}

}  // namespace qel_detail
