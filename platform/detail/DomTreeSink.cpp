#include "DomTreeSink.h"

namespace qel_detail {

bool DomTreeSink::FlushText() {
    const TextState state = _textState;
    if (state == TextState::None) return true;
    _textState = TextState::None;
    // Outside the document element only blanks can occur; they are no node.
    if (_open.Empty()) {
        if (state == TextState::Run) _document.GetArena().ReleaseBytes(_run, _runSize);
        _text.Truncate(0);
        return true;
    }
    DomCharacterData* node;
    if (state == TextState::Blank) {
        node = _document.NewBlankText(_blank, static_cast<std::uint32_t>(_runSize));
    } else if (state == TextState::Run) {
        node = _document.NewCharacterDataOfRun(Kind::Text, _run, _runSize);
    } else {
        node = _document.NewCharacterData(Kind::Text, std::string_view(_text.Data(), _text.Size()));
        _text.Truncate(0);
    }
    return node != nullptr && AddChild(node);
}

bool DomTreeSink::StartElement(std::string_view name) {
    if (!FlushText()) return false;
    DomElement* e = _document.NewElement(name);
    return e != nullptr && AddChild(e) && _open.Push(Open{e, _pending.Size()});
}

bool DomTreeSink::Attribute(std::string_view name, std::string_view value) {
    if (_open.Empty()) return false;
    DomAttr* a = _document.NewAttribute(name);
    if (a == nullptr) return false;
    // Attributes wait on the same stack as the children, ahead of them,
    // which is the order the element's one array keeps.
    if (!_pending.Push(a)) return false;
    const Open& open = _open.Back();
    return _document.SetParsedAttribute(*open.element, a, value, _pending.Data() + open.firstChild);
}

bool DomTreeSink::EndAttributes() {
    return !_open.Empty();
}

bool DomTreeSink::EndElement() {
    if (!FlushText() || _open.Empty()) return false;
    const Open open = _open.Back();
    const std::size_t first = open.firstChild;
    if (!_document.CloseParsedElement(*open.element, _pending.Data() + first, _pending.Size() - first))
        return false;
    _pending.Truncate(first);
    _open.Pop();
    return true;
}

bool DomTreeSink::Text(std::string_view text) {
    // The first piece of a node is most often all of it.
    if (_textState != TextState::None) return MoreText(text);
    _runSize = text.size();
    _blank = DomDocument::BlankForm(text);
    if (_blank != DomCharacterData::kStored) {
        _textState = TextState::Blank;
        return true;
    }
    _run = _document.GetArena().CopyBytes(text);
    if (_run == nullptr) return false;
    _textState = TextState::Run;
    return true;
}

bool DomTreeSink::MoreText(std::string_view text) {
    Arena& arena = _document.GetArena();
    switch (_textState) {
    case TextState::None: break;
    case TextState::Blank: {
        // More text after the blanks: they become a run of their own.
        _run = arena.CopyBytes(DomCharacterData::BlankText(_blank, static_cast<std::uint32_t>(_runSize)));
        if (_run == nullptr) return false;
        _textState = TextState::Run;
    }
        [[fallthrough]];
    case TextState::Run:
        if (arena.ExtendBytes(_run, _runSize, text)) {
            _runSize += text.size();
            return true;
        }
        // The parser hands long text over in pieces (one per window of its
        // input, one per reference): gathering them here keeps that linear
        // once the run cannot grow in place.
        _text.Truncate(0);
        if (!_text.Append(_run, _runSize)) return false;
        arena.ReleaseBytes(_run, _runSize);
        _textState = TextState::Gathered;
        break;
    case TextState::Gathered: break;
    }
    return _text.Append(text.data(), text.size());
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
