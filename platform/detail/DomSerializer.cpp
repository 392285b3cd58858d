/*
 * Writes a document tree as UTF-8 XML text to a byte sink. SerializeDocument goes through the
 * top-level nodes in order: elements go to WriteElementTree, which walks their subtree with an
 * explicit stack, and other nodes go to WriteLeaf. Both append to one Output, which gathers the
 * text and hands it to the sink in large blocks. A failed write does not stop the walk; it is
 * remembered and comes back from the final Flush.
 */
#include "DomSerializer.h"

#include "DomNodes.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qel_detail {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;
// Deeper levels are indented like this one: a deep tree must not make the
// file grow with the square of its depth.
constexpr unsigned kMaxIndentDepth = 64;

class Output {
public:
    // The room past the threshold takes the short appends that do not test for a flush, so they
    // rarely make the buffer reallocate.
    explicit Output(ByteSink& sink) : _sink(sink) { _buffer.reserve(kFlushAt + 4096); }

    // The text is appended whole before the test, so one long value can make a block larger than
    // kFlushAt.
    void Put(std::string_view text) {
        _buffer.append(text.data(), text.size());
        if (_buffer.size() >= kFlushAt) Flush();
    }
    void Put(char c) { _buffer.push_back(c); }
    void Indent(unsigned depth) {
        static const std::string spaces(2 * kMaxIndentDepth, ' ');
        _buffer.push_back('\n');
        _buffer.append(spaces.data(), 2 * (depth < kMaxIndentDepth ? depth : kMaxIndentDepth));
    }

    // Copies runs of plain bytes at once; `special` marks the bytes that
    // need a reference.
    template <class IsSpecial>
    void Escaped(std::string_view text, IsSpecial special) {
        const char* p = text.data();
        const char* end = p + text.size();
        const char* run = p;
        for (; p < end; ++p) {
            const char c = *p;
            if (!special(c)) continue;
            _buffer.append(run, static_cast<std::size_t>(p - run));
            switch (c) {
            case '&': _buffer.append("&amp;", 5); break;
            case '<': _buffer.append("&lt;", 4); break;
            case '>': _buffer.append("&gt;", 4); break;
            case '"': _buffer.append("&quot;", 6); break;
            case '\t': _buffer.append("&#9;", 4); break;
            case '\n': _buffer.append("&#10;", 5); break;
            case '\r': _buffer.append("&#13;", 5); break;
            default: _buffer.push_back(c); break;
            }
            run = p + 1;
        }
        _buffer.append(run, static_cast<std::size_t>(end - run));
        if (_buffer.size() >= kFlushAt) Flush();
    }

    bool Flush() {
        // After a failure the sink is not called again, but the buffer is still emptied, so the
        // rest of the walk cannot pile up memory.
        if (_ok && !_buffer.empty()) _ok = _sink.Write(_buffer.data(), _buffer.size());
        _buffer.clear();
        return _ok;
    }
    [[nodiscard]] bool Ok() const noexcept { return _ok; }

private:
    ByteSink& _sink;
    std::string _buffer;
    bool _ok = true;
};

// A literal carriage return would be read back as a line feed, and escaping `>` keeps `]]>` out of
// the text.
inline bool TextSpecial(char c) noexcept { return c == '&' || c == '<' || c == '>' || c == '\r'; }
// Parsers turn literal tabs and line breaks in attribute values into spaces; as references they
// survive.
inline bool AttributeSpecial(char c) noexcept {
    return c == '&' || c == '<' || c == '>' || c == '"' || c == '\t' || c == '\n' || c == '\r';
}

// Looks at direct children only. Whitespace added beside text would become part of the content, so
// one such child rules out indentation.
bool HoldsText(const DomElement* e) noexcept {
    for (std::uint32_t i = 0; i < e->_childCount; ++i) {
        const Kind k = e->Children()[i]->GetKind();
        if (k == Kind::Text || k == Kind::CDataSection) return true;
    }
    return false;
}

void WriteLeaf(Output& out, const QELIDOMNode* node) {
    switch (node->GetKind()) {
    case Kind::Text:
    case Kind::CDataSection:
        // A CDATA section comes out as escaped text without its markers, so reading it back gives
        // ordinary text.
        out.Escaped(static_cast<const DomCharacterData*>(node)->Data(), TextSpecial);
        break;
    case Kind::Comment:
        out.Put("<!--");
        out.Put(static_cast<const DomCharacterData*>(node)->Data());
        out.Put("-->");
        break;
    case Kind::ProcessingInstruction: {
        const auto* pi = static_cast<const DomProcessingInstruction*>(node);
        out.Put("<?");
        out.Put(pi->_target->View());
        if (pi->_size != 0) {
            out.Put(' ');
            out.Put(pi->Data());
        }
        out.Put("?>");
        break;
    }
    default: break;
    }
}

struct Frame {
    const DomElement* element;
    // Index of the next child to write; once it equals the child count, the end tag is due.
    std::uint32_t next;
    bool pretty;  // children go on lines of their own
};

void WriteElementTree(Output& out, const DomElement* root, bool indent, std::vector<Frame>& stack) {
    auto open = [&](const DomElement* e, bool parentPretty) {
        out.Put('<');
        out.Put(e->_name->View());
        for (std::uint32_t i = 0; i < e->_attributeCount; ++i) {
            const DomAttr* a = e->AttributeAt(i);
            out.Put(' ');
            out.Put(a->_name->View());
            out.Put("=\"");
            out.Escaped(a->Value(), AttributeSpecial);
            out.Put('"');
        }
        // Childless elements are never pushed, so each frame on the stack still owes an end tag.
        if (e->_childCount == 0) {
            out.Put("/>");
            return;
        }
        out.Put('>');
        // Once false, `pretty` stays false for the whole subtree, even for descendants that hold
        // no text themselves.
        stack.push_back(Frame{e, 0, parentPretty && !HoldsText(e)});
    };

    stack.clear();
    open(root, indent);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const DomElement* e = top.element;
        if (top.next == e->_childCount) {
            // Read before the pop, which ends the life of `top`. The stack size after it is the
            // element's own depth, so the root's end tag gets no spaces.
            const bool pretty = top.pretty;
            stack.pop_back();
            if (pretty) out.Indent(static_cast<unsigned>(stack.size()));
            out.Put("</");
            out.Put(e->_name->View());
            out.Put('>');
            continue;
        }
        // The index moves on before `open` can push a frame. With indentation, a child of the root
        // is written at stack size 1, which gives two spaces.
        const QELIDOMNode* child = e->Children()[top.next++];
        const bool pretty = top.pretty;
        if (pretty) out.Indent(static_cast<unsigned>(stack.size()));
        if (child->GetKind() == Kind::Element) {
            open(AsElement(child), pretty);  // may reallocate the stack: `top` is dead now
        } else {
            WriteLeaf(out, child);
        }
    }
}

}  // namespace

bool SerializeDocument(const DomDocument& document, bool indent, ByteSink& sink) {
    Output out(sink);
    out.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::vector<Frame> stack;
    for (std::uint32_t i = 0; i < document._childCount; ++i) {
        const QELIDOMNode* node = document._children[i];
        if (node->GetKind() == Kind::Element) {
            WriteElementTree(out, AsElement(node), indent, stack);
        } else {
            WriteLeaf(out, node);
        }
        if (indent) out.Put('\n');
    }
    if (!indent) out.Put('\n');
    // Also false when an earlier block failed, since a failure is never reset.
    return out.Flush();
}

}  // namespace qel_detail
