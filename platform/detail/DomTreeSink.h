// Internal: builds a document from the parser's events. Children of each
// open element gather on one shared stack and are copied into an array of
// exactly their number when the element ends (a single one is held in the
// element itself), so a parsed tree wastes no slots and the build never
// recurses.
#pragma once

#include "DocumentSink.h"
#include "DomNodes.h"

namespace qel_detail {

class DomTreeSink final : public DocumentSink {
public:
    // Fills `document`, which must be new and empty.
    explicit DomTreeSink(DomDocument& document) noexcept
        : _document(document), _open(document.GetArena()), _pending(document.GetArena()),
          _text(document.GetArena()) {}

    bool StartElement(std::string_view name) override;
    bool Attribute(std::string_view name, std::string_view value) override;
    bool EndAttributes() override;
    bool EndElement() override;
    bool Text(std::string_view text) override;
    bool Comment(std::string_view text) override;
    bool ProcessingInstruction(std::string_view target, std::string_view data) override;

private:
    bool FlushText();
    // A piece of text after the first of its node.
    bool MoreText(std::string_view text);
    // `Node` the node's own class, so that setting its parent needs no
    // test of its kind.
    template <class Node>
    bool AddChild(Node* node) noexcept {
        if (_open.Empty()) {
            // Top level: the document element, comments and processing
            // instructions, appended to the document as they come.
            return _document.AppendParsedTopLevel(node);
        }
        DomDocument::SetParsedParent(node, _open.Back().element);
        return _pending.Push(node);
    }

    struct Open {
        DomElement* element;
        std::size_t firstChild;  // into _pending
    };

    // The stacks take their memory from the document's arena, so that
    // running out while they grow is reported as running out of memory.
    DomDocument& _document;
    ScratchVector<Open> _open;
    ScratchVector<QELIDOMNode*> _pending;
    // Character data of the node being gathered: copied straight into the
    // document as long as each piece extends the previous one there, else
    // gathered in `_text`.
    // Indentation, which most text between elements is, is noted as its
    // run of kBlankRuns (`_blank`) and copied nowhere.
    enum class TextState : unsigned char { None, Blank, Run, Gathered };
    TextState _textState = TextState::None;
    DomCharacterData::Form _blank = DomCharacterData::kStored;
    const char* _run = nullptr;
    std::size_t _runSize = 0;
    ScratchVector<char> _text;
};

}  // namespace qel_detail
