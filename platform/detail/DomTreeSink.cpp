#include "DomTreeSink.h"

namespace qel_detail {

bool DomTreeSink::AddChild(QELIDOMNode* node) {
    if (_open.empty()) {
        // Top level: the document element, comments and processing
        // instructions, appended to the document as they come.
        return _document.AppendParsedTopLevel(node);
    }
    DomDocument::SetParsedParent(node, _open.back());
    _pending.push_back(node);
    return true;
}

bool DomTreeSink::FlushText() {
    const TextState state = _textState;
    if (state == TextState::None) return true;
    _textState = TextState::None;
    // Outside the document element only blanks can occur; they are no node.
    if (_open.empty()) {
        if (state == TextState::Run) _document.GetArena().ReleaseBytes(_run, _runSize);
        _text.clear();
        return true;
    }
    DomCharacterData* node;
    if (state == TextState::Run) {
        node = _document.NewCharacterDataOfRun(Kind::Text, _run, _runSize);
    } else {
        node = _document.NewCharacterData(Kind::Text, _text);
        _text.clear();
    }
    return node != nullptr && AddChild(node);
}

bool DomTreeSink::StartElement(std::string_view name) {
    if (!FlushText()) return false;
    DomElement* e = _document.NewElement(name);
    if (e == nullptr || !AddChild(e)) return false;
    _open.push_back(e);
    _firstChild.push_back(_pending.size());
    return true;
}

bool DomTreeSink::Attribute(std::string_view name, std::string_view value) {
    if (_open.empty()) return false;
    DomAttr* a = _document.NewAttribute(name);
    if (a == nullptr) return false;
    // Attributes wait on the same stack as the children, ahead of them,
    // which is the order the element's one array keeps.
    _pending.push_back(a);
    return _document.SetParsedAttribute(*_open.back(), a, value, _pending.data() + _firstChild.back());
}

bool DomTreeSink::EndAttributes() {
    return !_open.empty();
}

bool DomTreeSink::EndElement() {
    if (!FlushText() || _open.empty()) return false;
    DomElement* e = _open.back();
    const std::size_t first = _firstChild.back();
    if (!_document.CloseParsedElement(*e, _pending.data() + first, _pending.size() - first)) return false;
    _pending.resize(first);
    _open.pop_back();
    _firstChild.pop_back();
    return true;
}

bool DomTreeSink::Text(std::string_view text) {
    Arena& arena = _document.GetArena();
    switch (_textState) {
    case TextState::None:
        _run = arena.CopyBytes(text);
        if (_run == nullptr) return false;
        _runSize = text.size();
        _textState = TextState::Run;
        return true;
    case TextState::Run:
        if (arena.ExtendBytes(_run, _runSize, text)) {
            _runSize += text.size();
            return true;
        }
        // The parser hands long text over in pieces (one per window of its
        // input, one per reference): gathering them here keeps that linear
        // once the run cannot grow in place.
        _text.assign(_run, _runSize);
        arena.ReleaseBytes(_run, _runSize);
        _textState = TextState::Gathered;
        break;
    case TextState::Gathered: break;
    }
    _text.append(text.data(), text.size());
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
