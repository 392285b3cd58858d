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
        _blank = DomDocument::BlankForm(std::string_view(_run, _runSize));
        if (_blank != DomCharacterData::kStored) {
            _document.GetArena().ReleaseBytes(_run, _runSize);
            return AddRun(DomCharacterData::RunWord(_blank, static_cast<std::uint32_t>(_runSize)));
        }
    }
    DomCharacterData* node = _document.NewCharacterDataOfRun(Kind::Text, _run, _runSize);
    return node != nullptr && AddChild(node);
}

bool DomTreeSink::MoreText(std::string_view text) {
    Arena& arena = _document.GetArena();
    if (_textState == TextState::Blank) {
        // More text after the blanks: they become a run of their own.
        _run = arena.CopyBytes(DomCharacterData::BlankText(_blank, static_cast<std::uint32_t>(_runSize)));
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
