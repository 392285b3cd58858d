#include "DomTreeSink.h"

#include "Assert.h"

namespace qel_detail {

bool DomTreeSink::Disorder(Open& open) noexcept {
    const Order order = open.order;
    if (order == Order::Start || order == Order::Irregular) {
        open.order = Order::Irregular;
        return true;
    }
    if (order == Order::IrregularRuns) return true;
    open.order = Order::IrregularRuns;
    // The nodes so far, each after `between`, and the run after the last.
    const std::size_t from = open.firstChild + open.element->AttributeCount();
    const std::size_t nodes = _pending.Size() - from;
    const bool trailing = order != Order::AfterNode;
    const std::size_t size = from + 2 * nodes + (trailing ? 1 : 0);
    if (!_pending.Resize(size)) {
        open.order = order;
        return false;
    }
    QELIDOMNode** items = _pending.Data();
    const auto between = reinterpret_cast<QELIDOMNode*>(open.between);
    std::size_t to = size;
    if (trailing)
        items[--to] = reinterpret_cast<QELIDOMNode*>(order == Order::AfterEnd ? open.end : open.between);
    for (std::size_t k = nodes; k-- > 0;) {
        items[--to] = items[from + k];
        items[--to] = between;
    }
    return true;
}

bool DomTreeSink::StartElementSlow(std::string_view name) {
    const Atom* atom = _document.Intern(name);
    if (atom == nullptr) return false;
    Follows(atom);
    return StartElementOf(atom);
}

bool DomTreeSink::StartElementOf(const Atom* name) {
    if (!FlushText()) return false;
    DomElement* e = _document.NewElement(name);
    if (++_mark == 0) {
        // Once in four billion elements: no atom may keep a mark that
        // comes round again.
        _document.ClearAttributeMarks();
        _mark = 1;
    }
    _element = e;
    return e != nullptr && AddChild(e) &&
           _open.Push(Open{e, _pending.Size(), 0, 0, _compact ? Order::Start : Order::Irregular});
}

bool DomTreeSink::AttributeNameSlow(std::string_view name, bool& repeated) {
    if (_open.Empty()) return false;
    const Atom* atom = _document.Intern(name);
    if (atom == nullptr) return false;
    Follows(atom);
    return AttributeOf(atom, repeated);
}

AttributeTaken DomTreeSink::NamedAttribute(std::string_view name, std::string_view value) {
    // As AttributeName and AttributeValue have it.
    const Atom* atom = FindNextName(name);
    if (atom == nullptr || _open.Empty() || !_pending.HasRoom()) return AttributeSlow(atom, name, value);
    if (atom->attributeMark == _mark) return AttributeTaken::Repeated;
    // A short value copied first, so that the node is made once, with it.
    Arena& arena = _document.GetArena();
    const char* bytes = arena.CopyShortBytesIfRoom(value);
    DomAttr* attribute =
        bytes != nullptr
            ? _document.NewParsedAttributeIfRoom(atom, bytes, static_cast<std::uint32_t>(value.size()))
            : nullptr;
    if (attribute == nullptr) {
        if (bytes != nullptr) arena.ReleaseBytes(bytes, value.size());
        return AttributeSlow(atom, name, value);
    }
    _pending.PushInRoom(attribute);
    atom->attributeMark = _mark;
    return _document.CountParsedAttribute(*_element) ? AttributeTaken::Taken : AttributeTaken::Refused;
}

AttributeTaken DomTreeSink::AttributeSlow(const Atom* atom, std::string_view name, std::string_view value) {
    bool repeated = false;
    const bool named = atom == nullptr ? AttributeNameSlow(name, repeated) : AttributeOf(atom, repeated);
    if (!named) return AttributeTaken::Refused;
    if (repeated) return AttributeTaken::Repeated;
    return AttributeValue(value) ? AttributeTaken::Taken : AttributeTaken::Refused;
}

bool DomTreeSink::AttributeOf(const Atom* atom, bool& repeated) {
    if (_open.Empty()) return false;
    if (atom->attributeMark == _mark) {
        repeated = true;
        return true;
    }
    // Attributes wait on the same stack as the children, ahead of them,
    // which is the order the element's one array keeps.
    _attribute = _document.NewAttribute(atom);
    if (_attribute == nullptr || !_pending.Push(_attribute)) return false;
    atom->attributeMark = _mark;
    return true;
}

bool DomTreeSink::EndElementSlow() {
    if ((_textState == TextState::Run || _textState == TextState::Pieces) && !_open.Empty() &&
        static_cast<unsigned char>(_run[0]) > ' ') {
        // A value's text, most often, which starts with no blank. Its
        // element, of no attribute and no other child, holds it inline.
        _textState = TextState::None;
        const Open& open = _open.Back();
        if (_compact && _pending.Size() == open.firstChild) {
            if (!_document.CloseValueElement(*open.element, _run, _runSize)) return false;
            _open.Pop();
            return true;
        }
        DomCharacterData* node = _document.NewTextOfRun(_run, _runSize);
        if (node == nullptr || !AddChild(node)) return false;
    } else if (!FlushText() || _open.Empty()) {
        return false;
    }
    Open& open = _open.Back();
    const std::size_t first = open.firstChild;
    QELIDOMNode** nodes = _pending.Data() + first;
    std::size_t count = _pending.Size() - first;
    bool closed;
    switch (open.order) {
    case Order::AfterRun:
        closed =
            _document.CloseCompactElement(*open.element, nodes, count, open.between | (open.between << 32));
        break;
    case Order::AfterEnd:
        closed = _document.CloseCompactElement(*open.element, nodes, count, open.between | (open.end << 32));
        break;
    case Order::Start:
    case Order::Irregular: closed = _document.CloseParsedElement(*open.element, nodes, count); break;
    default:
        // A run the element stands for is on the stack from now on.
        if (open.order != Order::IrregularRuns) {
            if (!Disorder(open)) return false;
            nodes = _pending.Data() + first;
            count = _pending.Size() - first;
        }
        closed = _document.MakeRunNodes(*open.element, nodes, count) &&
                 _document.CloseParsedElement(*open.element, nodes, count);
        break;
    }
    if (!closed) return false;
    _pending.Truncate(first);
    _open.Pop();
    return true;
}

bool DomTreeSink::EndAfterBlank() {
    if (_open.Empty() || _open.Back().order != Order::AfterNode) return EndElementSlow();
    // As FlushText and AddRun leave it, and EndElement closes it then.
    Open& open = _open.Back();
    const std::uintptr_t word = _blank;
    _textState = TextState::None;
    const std::uintptr_t last = word == open.between ? open.between : word;
    const std::size_t first = open.firstChild;
    if (!_document.CloseCompactElement(*open.element, _pending.Data() + first, _pending.Size() - first,
                                       open.between | (last << 32)))
        return false;
    _pending.Truncate(first);
    _open.Pop();
    return true;
}

bool DomTreeSink::FlushOtherText() {
    TextState state = _textState;
    _textState = TextState::None;
    // Outside the document element only blanks can occur; they are no node.
    if (_open.Empty()) {
        if (state != TextState::Blank) _document.GetArena().ReleaseBytes(_run, _runSize);
        return true;
    }
    if (state == TextState::Pieces) {
        // Indentation the parser handed over in pieces (at the end of its
        // window, say) is indentation still.
        const DomCharacterData::Form blank = DomDocument::BlankForm(std::string_view(_run, _runSize));
        if (blank != DomCharacterData::kStored) {
            _document.GetArena().ReleaseBytes(_run, _runSize);
            return AddRun(DomCharacterData::RunWord(blank, static_cast<std::uint32_t>(_runSize)));
        }
    }
    DomCharacterData* node = _document.NewCharacterDataOfRun(Kind::Text, _run, _runSize);
    return node != nullptr && AddChild(node);
}

bool DomTreeSink::FirstRun(std::string_view text) {
    _run = _document.GetArena().CopyBytes(text);
    if (_run == nullptr) return false;
    _textState = TextState::Run;
    return true;
}

bool DomTreeSink::MoreText(std::string_view text) {
    Arena& arena = _document.GetArena();
    if (_textState == TextState::Blank) {
        // More text after the blanks: they become a run of their own.
        _run = arena.CopyBytes(DomCharacterData::BlankText(DomCharacterData::RunForm(_blank),
                                                           static_cast<std::uint32_t>(_runSize)));
        if (_run == nullptr) return false;
    }
    _textState = TextState::Pieces;
    if (arena.ExtendBytes(_run, _runSize, text)) {
        _runSize += text.size();
        return true;
    }
    // The parser hands long text over in pieces (one per window of its
    // input, one per reference). When the run's chunk is full, the run
    // moves to room for as much again: a long text is copied about twice
    // in all, not once per piece, and a very long one once, to pages of
    // its own that then grow in place.
    const std::size_t size = _runSize + text.size();
    const char* moved = arena.CopyBytesWithRoom(std::string_view(_run, _runSize), size);
    if (moved == nullptr) return false;
    _run = moved;
    const bool extended = arena.ExtendBytes(_run, _runSize, text);
    KOVA_ASSERT(extended);
    static_cast<void>(extended);
    _runSize = size;
    return true;
}

bool DomTreeSink::Comment(std::string_view text) {
    if (!FlushText()) return false;
    DomCharacterData* node = _document.NewCharacterData(Kind::Comment, text);
    return node != nullptr && AddChild(node);
}

bool DomTreeSink::ProcessingInstruction(std::string_view target, std::string_view data) {
    if (!FlushText()) return false;
    DomProcessingInstruction* node = _document.NewProcessingInstruction(target, data);
    return node != nullptr && AddChild(node);
}

}  // namespace qel_detail
