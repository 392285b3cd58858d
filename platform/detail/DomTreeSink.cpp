#include "DomTreeSink.h"

namespace qel_detail {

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
