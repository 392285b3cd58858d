#include "DomSerializer.h"

#include "CountedAllocator.h"
#include "DomNodes.h"
#include "Pages.h"

#include <cstring>
#include <string_view>

namespace qel_detail {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Deeper levels are indented like this one: a deep tree must not make the
// file grow with the square of its depth.
constexpr unsigned kMaxIndentDepth = 64;

// Bytes that need a reference in text and in attribute values.
struct EscapeTable {
    bool text[256] = {};
    bool attribute[256] = {};
    constexpr EscapeTable() {
        for (unsigned char c : {'&', '<', '>', '\r'}) text[c] = true;
        for (unsigned char c : {'&', '<', '>', '"', '\t', '\n', '\r'}) attribute[c] = true;
    }
};
constexpr EscapeTable kEscape;

// A line feed and the indentation of the deepest level written.
struct Indentation {
    char text[1 + 2 * kMaxIndentDepth] = {};
    constexpr Indentation() {
        text[0] = '\n';
        for (unsigned i = 1; i < sizeof text; ++i) text[i] = ' ';
    }
};
constexpr Indentation kIndentation;

// A fixed buffer handed to the sink whenever it fills: the sink sees a few
// large writes, never one per token. The buffer is pages (see TakePages):
// without them nothing is written and the output has failed.
class Output {
public:
    explicit Output(ByteSink& sink) noexcept : _sink(sink) {
        bool reused = false;
        _buffer = TakePages(kBufferSize, reused);
        _ok = _buffer != nullptr;
        _cur = _buffer;
        _end = _buffer == nullptr ? nullptr : _buffer + kBufferSize;
    }
    ~Output() {
        if (_buffer != nullptr) GivePages(_buffer, kBufferSize);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Put(const char* data, std::size_t size) {
        if (static_cast<std::size_t>(_end - _cur) < size) {
            Flush();
            if (size > kBufferSize) {
                if (_ok) _ok = _sink.Write(data, size);
                return;
            }
        }
        std::memcpy(_cur, data, size);
        _cur += size;
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }
    template <std::size_t N>
    void Put(const char (&literal)[N]) {
        Put(literal, N - 1);
    }
    void Put(char c) {
        if (_cur == _end) Flush();
        *_cur++ = c;
    }
    void Indent(unsigned depth) {
        Put(kIndentation.text, 1 + 2 * (depth < kMaxIndentDepth ? depth : kMaxIndentDepth));
    }

    // Copies runs of plain bytes at once.
    void Escaped(std::string_view text, const bool (&special)[256]) {
        const char* p = text.data();
        const char* end = p + text.size();
        const char* run = p;
        for (; p < end; ++p) {
            if (!special[static_cast<unsigned char>(*p)]) continue;
            Put(run, static_cast<std::size_t>(p - run));
            switch (*p) {
            case '&': Put("&amp;"); break;
            case '<': Put("&lt;"); break;
            case '>': Put("&gt;"); break;
            case '"': Put("&quot;"); break;
            case '\t': Put("&#9;"); break;
            case '\n': Put("&#10;"); break;
            default: Put("&#13;"); break;
            }
            run = p + 1;
        }
        Put(run, static_cast<std::size_t>(end - run));
    }

    bool Flush() {
        const auto used = static_cast<std::size_t>(_cur - _buffer);
        if (_ok && used != 0) _ok = _sink.Write(_buffer, used);
        _cur = _buffer;
        return _ok;
    }

private:
    ByteSink& _sink;
    char* _buffer = nullptr;
    char* _end = nullptr;
    char* _cur = nullptr;
    bool _ok = true;
};

bool HoldsText(const ChildSpan& children) noexcept {
    for (std::uint32_t i = 0; i < children.count; ++i) {
        const Kind k = children.items[i]->GetKind();
        if (k == Kind::Text || k == Kind::CDataSection) return true;
    }
    return false;
}

void WriteLeaf(Output& out, const QELIDOMNode* node) {
    switch (node->GetKind()) {
    case Kind::Text:
    case Kind::CDataSection:
        out.Escaped(static_cast<const DomCharacterData*>(node)->Data(), kEscape.text);
        break;
    case Kind::Comment:
        out.Put("<!--");
        out.Put(static_cast<const DomCharacterData*>(node)->Data());
        out.Put("-->");
        break;
    case Kind::ProcessingInstruction: {
        const auto* pi = static_cast<const DomProcessingInstruction*>(node);
        out.Put("<?");
        out.Put(pi->Target()->View());
        if (!pi->Data().empty()) {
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
    // The children as the element keeps them: a compact one's without its
    // indentation, written from `runs` around them (see
    // DomElement::IsCompact), unless someone has expanded it.
    ChildSpan children;
    std::uint32_t next;
    bool pretty;  // children go on lines of their own
    bool compact;
    DomElement::CompactRuns runs;
};

void PutRun(Output& out, std::uintptr_t word) {
    out.Put(DomCharacterData::BlankText(DomCharacterData::RunForm(word), DomCharacterData::RunSize(word)));
}

void WriteElementTree(Output& out, const DomElement* root, bool indent, CountedVector<Frame>& stack) {
    auto open = [&](const DomElement* e, bool parentPretty) {
        out.Put('<');
        out.Put(e->Name()->View());
        QELIDOMNode* const* nodes = e->Nodes();
        const std::uint32_t attributeCount = e->AttributeCount();
        for (std::uint32_t i = 0; i < attributeCount; ++i) {
            const auto* a = static_cast<const DomAttr*>(nodes[i]);
            out.Put(' ');
            out.Put(a->Name()->View());
            out.Put("=\"");
            out.Escaped(a->Value(), kEscape.attribute);
            out.Put('"');
        }
        if (e->ChildCount() == 0) {
            out.Put("/>");
            return;
        }
        out.Put('>');
        if (e->HoldsInlineText()) {
            // As its one text child is written: text is never indented.
            out.Escaped(e->InlineText(), kEscape.text);
            out.Put("</");
            out.Put(e->Name()->View());
            out.Put('>');
            return;
        }
        Frame frame{e, {e->KeptChildren(), e->KeptCount()}, 0, false, false, {}};
        if (e->IsCompact()) {
            const std::uintptr_t state = e->CompactState().load(std::memory_order_acquire);
            if (DomElement::IsRunState(state)) {
                frame.compact = true;
                frame.runs = DomElement::RunsOfState(state);
            } else {
                frame.children = {reinterpret_cast<QELIDOMNode* const*>(state) + attributeCount,
                                  e->ChildCount()};
            }
        }
        // Indentation is text: a compact element holds some.
        frame.pretty = parentPretty && !frame.compact && !HoldsText(frame.children);
        stack.push_back(frame);
    };

    stack.clear();
    open(root, indent);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const DomElement* e = top.element;
        if (top.next == top.children.count) {
            const bool pretty = top.pretty;
            if (top.compact) PutRun(out, top.runs.end);
            stack.pop_back();
            if (pretty) out.Indent(static_cast<unsigned>(stack.size()));
            out.Put("</");
            out.Put(e->Name()->View());
            out.Put('>');
            continue;
        }
        if (top.compact) PutRun(out, top.runs.between);
        const QELIDOMNode* child = top.children.items[top.next++];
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
    if (!out.Flush()) return false;
    // The stack of open elements throws std::bad_alloc when it cannot grow.
    try {
        out.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        CountedVector<Frame> stack;
        const ChildSpan topLevel = document.TopLevel();
        for (std::uint32_t i = 0; i < topLevel.count; ++i) {
            const QELIDOMNode* node = topLevel.items[i];
            if (node->GetKind() == Kind::Element) {
                WriteElementTree(out, AsElement(node), indent, stack);
            } else {
                WriteLeaf(out, node);
            }
            if (indent) out.Put('\n');
        }
        if (!indent) out.Put('\n');
    } catch (...) {
        return false;
    }
    return out.Flush();
}

}  // namespace qel_detail
