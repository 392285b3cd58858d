#include "DomTreeSink.h"

#include "Assert.h"

namespace qel_detail {

bool DomTreeSink::MoreText(std::string_view text) {
    Arena& arena = _document.GetArena();
    if (_textState == TextState::Blank) {
        // More text after the blanks: they become a run of their own.
        _run = arena.CopyBytes(DomCharacterData::BlankText(_blank, static_cast<std::uint32_t>(_runSize)));
        if (_run == nullptr) return false;
        _textState = TextState::Run;
    }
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
