#include "XmlParser.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#  include "detail/WindowsApi.h"
#endif

namespace qel_detail {

namespace {

// Big enough that the engine's per-chunk overhead vanishes, small enough to
// stay in cache; a CDATA section or a text run may straddle two chunks, which
// the engine handles and the sink merges.
constexpr std::size_t kChunkSize = 256 * 1024;

// Four bytes are what the engine needs to tell UTF-16 and UTF-8 BOMs and
// the "<?xm" signatures apart before the first real chunk.
constexpr std::size_t kDetectSize = 4;

// The engine bounds entity amplification, but with substitution on and no
// tree of its own it expands an internal entity afresh at every reference,
// and its ratio check lets a few hundred kilobytes of input turn into
// gigabytes of text or attribute values, or minutes of DTD parsing (a 50 kB
// entity referenced 50,000 times). So every entity lookup outside the
// predefined five is charged the length of the entity's text, nested
// lookups and parameter entities included, and the total may exceed the
// input read so far by this factor plus a fixed allowance that keeps small
// documents with generous entities working.
constexpr std::uint64_t kExpansionFactor = 8;
constexpr std::uint64_t kExpansionAllowance = 1024 * 1024;

// The push parser does not bound nesting in SAX1 mode; this is the engine's
// own bound for its other modes (without XML_PARSE_HUGE). It also keeps the
// document model, whose walks may recurse, far from any stack limit.
constexpr int kMaxDepth = 256;

std::string Trimmed(const char* text) {
    if (text == nullptr) return std::string();
    std::string_view view(text);
    const char* const blanks = " \t\r\n";
    const auto first = view.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string();
    const auto last = view.find_last_not_of(blanks);
    return std::string(view.substr(first, last - first + 1));
}

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// Everything one parse needs, hung on the context's _private so that the
// contexts the engine creates for entity content reach it too (their
// userData is themselves, not ours).
struct ParseState {
    explicit ParseState(DocumentSink& s) : sink(s) {}

    DocumentSink& sink;
    ParseError error;
    bool failed = false;  // an engine error, a sink refusal or our own bound
    std::uint64_t inputBytes = 0;
    std::uint64_t entityBytes = 0;
    int depth = 0;
    bool rootStarted = false;
    bool rootClosed = false;
    bool endedEarly = false;  // the failure is only that the input ran out

    // Called from the engine's C frames, so it must not throw: without
    // memory for the message the failure stands, with a generic message.
    void Fail(const char* message, int line = 0, int column = 0) noexcept {
        if (!failed) {
            try {
                error.message = Trimmed(message);
            } catch (...) {
                error.message.clear();
            }
            error.code = XmlErrorCode::NotWellFormed;
            error.line = line;
            error.column = column;
        }
        failed = true;
    }

    bool ChargeEntity(std::size_t bytes) {
        entityBytes += bytes;
        return entityBytes <= inputBytes * kExpansionFactor + kExpansionAllowance;
    }
};

ParseState* StateOf(void* ctx) {
    return static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// Our own refusals point where the engine is reading (inside an entity's
// text when a sub-context is parsing it).
void FailHere(void* ctx, const char* message) {
    const auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    const xmlParserInput* input = ctxt->input;
    StateOf(ctx)->Fail(message, input != nullptr ? input->line : 0, input != nullptr ? input->col : 0);
}

// Runs one event: once the parse has failed nothing more reaches the sink
// and the context is stopped. A sink that throws counts as a refusal; no
// exception may unwind through the engine's C frames.
template <typename Event>
void Dispatch(void* ctx, Event&& event) noexcept {
    ParseState* state = StateOf(ctx);
    if (!state->failed) {
        bool accepted = false;
        try {
            accepted = event(*state);
        } catch (...) {
            accepted = false;
        }
        if (!accepted) FailHere(ctx, "The document model refused the document");
    }
    if (state->failed) xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void OnStartElement(void* ctx, const xmlChar* name, const xmlChar** attributes) {
    Dispatch(ctx, [&](ParseState& state) {
        if (state.depth >= kMaxDepth) {
            FailHere(ctx, "Elements are nested too deeply");
            return true;
        }
        if (!state.sink.StartElement(View(name))) return false;
        ++state.depth;
        state.rootStarted = true;
        if (attributes != nullptr) {
            for (const xmlChar** a = attributes; a[0] != nullptr; a += 2) {
                if (!state.sink.Attribute(View(a[0]), View(a[1]))) return false;
            }
        }
        return state.sink.EndAttributes();
    });
}

void OnEndElement(void* ctx, const xmlChar* /*name*/) {
    Dispatch(ctx, [&](ParseState& state) {
        --state.depth;
        if (state.depth == 0) state.rootClosed = true;
        return state.sink.EndElement();
    });
}

void OnCharacters(void* ctx, const xmlChar* text, int length) {
    Dispatch(ctx, [&](ParseState& state) {
        const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
        return state.sink.Text(std::string_view(reinterpret_cast<const char*>(text), size));
    });
}

void OnComment(void* ctx, const xmlChar* text) {
    // Comments inside the DTD come through the same callback.
    if (static_cast<xmlParserCtxtPtr>(ctx)->inSubset != 0) return;
    Dispatch(ctx, [&](ParseState& state) { return state.sink.Comment(View(text)); });
}

void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    if (static_cast<xmlParserCtxtPtr>(ctx)->inSubset != 0) return;
    Dispatch(ctx,
             [&](ParseState& state) { return state.sink.ProcessingInstruction(View(target), View(data)); });
}

// Only entities whose text is in the document itself are declared. An
// external one, general or parameter, is dropped here, before the engine's
// own handler could record it: with substitution on, the engine would load
// a recorded one the moment it is referenced, whatever a resolver says.
// Dropped, a reference to it is an undefined entity and the document fails.
// Redeclarations of the five predefined entities are dropped too: they never
// take effect, and the engine reports a bad one outside the context.
void OnEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                  xmlChar* content) {
    if (type != XML_INTERNAL_GENERAL_ENTITY && type != XML_INTERNAL_PARAMETER_ENTITY) return;
    if (type == XML_INTERNAL_GENERAL_ENTITY && xmlGetPredefinedEntity(name) != nullptr) return;
    if (StateOf(ctx)->failed) return;
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
}

// Every entity reference comes through these two: general ones from the
// document, from attribute values and from inside other entities' text
// (the predefined five excepted), parameter ones from the DTD. Each is
// charged the length of the entity's text. Once the parse has failed,
// every entity is reported missing, which also ends the expansion of one
// already under way; the context must count as not well-formed by then, or
// the engine would ask its own handler behind our back.
xmlEntityPtr Charged(void* ctx, xmlEntityPtr entity) {
    ParseState* state = StateOf(ctx);
    if (entity != nullptr && entity->etype != XML_INTERNAL_PREDEFINED_ENTITY &&
        !state->ChargeEntity(entity->length > 0 ? static_cast<std::size_t>(entity->length) : 0)) {
        FailHere(ctx, "Entity expansion produces too much text for the size of the document");
        entity = nullptr;
    }
    if (entity == nullptr && state->failed) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        ctxt->wellFormed = 0;
        ctxt->disableSAX = 1;
    }
    return entity;
}

// The engine's own verdict counts too: a host's structured error handler
// takes errors past our error callback.
bool Failed(void* ctx) {
    return StateOf(ctx)->failed || static_cast<xmlParserCtxtPtr>(ctx)->wellFormed == 0;
}

xmlEntityPtr OnGetEntity(void* ctx, const xmlChar* name) {
    return Charged(ctx, Failed(ctx) ? nullptr : xmlSAX2GetEntity(ctx, name));
}

xmlEntityPtr OnGetParameterEntity(void* ctx, const xmlChar* name) {
    return Charged(ctx, Failed(ctx) ? nullptr : xmlSAX2GetParameterEntity(ctx, name));
}

// Reached only for a reference the engine could not expand (an undeclared
// entity in a document whose DTD has parameter entity references, where
// XML makes that a validity matter): the text would be missing, so refuse.
void OnReference(void* ctx, const xmlChar* /*name*/) {
    FailHere(ctx, "Reference to an entity whose text is not in the document");
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// The context's error channel. The engine has stored the error in the
// context that raised it (an entity's sub-context included) before calling
// this; nothing is printed. Warnings go to a separate, silent callback.
void OnError(void* ctx, const char* /*format*/, ...) {
    const auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ParseState* state = StateOf(ctx);
    const xmlError& error = ctxt->lastError;
    // Creating the context may already fail on the first bytes' encoding,
    // before our state is attached; the context keeps that error for the
    // check after the parse.
    if (state == nullptr || error.code == XML_ERR_OK || error.level < XML_ERR_ERROR) return;
    // At the end of the input the push parser says "extra content" even
    // when the root is missing or still open.
    if (error.code == XML_ERR_DOCUMENT_END && !state->rootClosed) {
        state->endedEarly = !state->failed;
        state->Fail(state->rootStarted ? "Premature end of data: the root element is not closed"
                                       : "The document has no root element",
                    error.line, error.int2);
        return;
    }
    state->Fail(error.message != nullptr ? error.message : "The document is not well-formed", error.line,
                error.int2);
}

void OnWarning(void* /*ctx*/, const char* /*format*/, ...) {}

void InstallHandlers(xmlSAXHandler& sax) {
    // The engine's own handlers where the DTD needs them (they build the
    // scratch document that holds internal entity declarations), ours for
    // everything that reaches the sink. startElementNs stays null: the
    // SAX1-style callbacks keep names as written and attributes in order.
    sax.internalSubset = xmlSAX2InternalSubset;
    sax.isStandalone = xmlSAX2IsStandalone;
    sax.hasInternalSubset = xmlSAX2HasInternalSubset;
    sax.hasExternalSubset = xmlSAX2HasExternalSubset;
    sax.resolveEntity = nullptr;
    sax.getEntity = OnGetEntity;
    sax.entityDecl = OnEntityDecl;
    sax.notationDecl = nullptr;
    sax.attributeDecl = nullptr;
    sax.elementDecl = nullptr;
    sax.unparsedEntityDecl = nullptr;
    sax.setDocumentLocator = nullptr;
    sax.startDocument = xmlSAX2StartDocument;
    sax.endDocument = nullptr;
    sax.startElement = OnStartElement;
    sax.endElement = OnEndElement;
    sax.reference = OnReference;
    sax.characters = OnCharacters;
    sax.ignorableWhitespace = OnCharacters;
    sax.processingInstruction = OnProcessingInstruction;
    sax.comment = OnComment;
    sax.warning = OnWarning;
    sax.error = OnError;
    sax.fatalError = OnError;
    sax.getParameterEntity = OnGetParameterEntity;
    sax.cdataBlock = OnCharacters;
    sax.externalSubset = nullptr;
    // Not the SAX2 mark: some builds of the engine take any handler bearing
    // it for a namespace-aware one and would never call startElement.
    sax.initialized = 1;
}

void Silent(void* /*context*/, const char* /*format*/, ...) {}

// A few engine paths (decoding errors of a declared encoding, mostly)
// report to the generic error function instead of the context. In a
// threaded engine that function belongs to the calling thread, so it is
// silenced for the parse and given back before returning; a build without
// threads shares it with the whole process, and there it is left alone.
class QuietGenericErrors {
public:
#ifdef LIBXML_THREAD_ENABLED
    QuietGenericErrors() noexcept : _function(xmlGenericError), _context(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, Silent);
    }
    ~QuietGenericErrors() {
        xmlSetGenericErrorFunc(_context, _function);
    }
#endif
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

#ifdef LIBXML_THREAD_ENABLED
private:
    xmlGenericErrorFunc _function;
    void* _context;
#endif
};

constexpr int kOptions =
    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_SAX1 | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct ContextDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const noexcept {
        // The scratch document of the DTD handlers holds a reference to the
        // context's dictionary: free it first, then the context.
        if (ctxt->myDoc != nullptr) {
            xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
        }
        xmlFreeParserCtxt(ctxt);
    }
};
using ContextPtr = std::unique_ptr<xmlParserCtxt, ContextDeleter>;

// Where the bytes come from: a file read chunk by chunk into a buffer of
// ours, or the caller's memory handed over in slices without a copy.
class Source {
public:
    virtual ~Source() = default;
    // Points `data` at up to `want` next bytes (fewer only at the end) and
    // gives their number; 0 at the end, -1 on a read error.
    virtual long long Next(std::size_t want, const char*& data) = 0;
};

class MemorySource final : public Source {
public:
    MemorySource(const char* data, std::size_t size) : _data(data), _size(data ? size : 0) {}

    long long Next(std::size_t want, const char*& data) override {
        const std::size_t n = std::min(want, _size - _offset);
        data = _data + _offset;
        _offset += n;
        return static_cast<long long>(n);
    }

private:
    const char* _data;
    std::size_t _size;
    std::size_t _offset = 0;
};

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class FileSource final : public Source {
public:
    explicit FileSource(FilePtr file) : _file(std::move(file)) {}

    void Allocate() { _buffer.resize(kChunkSize); }

    long long Next(std::size_t want, const char*& data) override {
        want = std::min(want, _buffer.size());
        // fread may give less than asked before the end (pipes, some file
        // systems): keep reading, so that a short count means the end.
        std::size_t total = 0;
        while (total < want) {
            const std::size_t got = std::fread(_buffer.data() + total, 1, want - total, _file.get());
            if (got == 0) {
                if (std::ferror(_file.get())) return -1;
                break;
            }
            total += got;
        }
        data = _buffer.data();
        return static_cast<long long>(total);
    }

private:
    FilePtr _file;
    std::vector<char> _buffer;
};

const char* const kReadFailed = "The file could not be read";

bool Parse(Source& source, DocumentSink& sink, ParseError& error) {
    ParseState state(sink);

    const char* chunk = nullptr;
    const long long head = source.Next(kDetectSize, chunk);
    if (head < 0) {
        error = ParseError{XmlErrorCode::CannotRead, kReadFailed, 0, 0};
        return false;
    }
    state.inputBytes = static_cast<std::uint64_t>(head);

    const QuietGenericErrors quiet;
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    InstallHandlers(sax);
    ContextPtr ctxt(xmlCreatePushParserCtxt(&sax, nullptr, chunk, static_cast<int>(head), nullptr));
    if (!ctxt) {
        error = ParseError{XmlErrorCode::OutOfMemory, "Out of memory", 0, 0};
        return false;
    }
    ctxt->_private = &state;
    xmlCtxtUseOptions(ctxt.get(), kOptions);
    // xmlCtxtUseOptions rewrites the element and error callbacks.
    InstallHandlers(*ctxt->sax);

    int status = 0;
    for (;;) {
        const long long got = source.Next(kChunkSize, chunk);
        if (got < 0) {
            error = ParseError{XmlErrorCode::CannotRead, kReadFailed, 0, 0};
            return false;
        }
        const bool last = got == 0;
        state.inputBytes += static_cast<std::uint64_t>(got);
        status = xmlParseChunk(ctxt.get(), last ? nullptr : chunk, static_cast<int>(got), last ? 1 : 0);
        if (status != 0 || state.failed || last) break;
    }

    // A decoder that stops on bad bytes may leave its error in the input
    // buffer alone; the text after it never arrives.
    // Some stop silently and leave the rest undecoded, which would pass for
    // a complete document if the root had already ended.
    const xmlParserInputBuffer* buffer = ctxt->input != nullptr ? ctxt->input->buf : nullptr;
    const bool undecodable = status == XML_ERR_INVALID_ENCODING || ctxt->errNo == XML_ERR_INVALID_ENCODING ||
                             (buffer != nullptr && buffer->error != 0) ||
                             (buffer != nullptr && buffer->raw != nullptr && xmlBufUse(buffer->raw) != 0);
    if (undecodable && (!state.failed || state.endedEarly)) {
        state.failed = false;
        state.Fail("The text cannot be decoded in the document's encoding");
    }
    if (!state.failed && (status != 0 || ctxt->wellFormed == 0 || ctxt->errNo != XML_ERR_OK)) {
        const xmlError* last = xmlCtxtGetLastError(ctxt.get());
        if (last != nullptr && last->code != XML_ERR_OK) state.Fail(last->message, last->line, last->int2);
        else state.Fail("The document is not well-formed");
    }
    if (!state.failed && !state.rootClosed)
        state.Fail(state.rootStarted ? "Premature end of data: the root element is not closed"
                                     : "The document has no root element");
    if (state.failed) {
        error = state.error;
        if (error.message.empty()) error.message = "The document is not well-formed";
        return false;
    }
    error = ParseError{};
    return true;
}

#ifdef _WIN32
std::FILE* OpenForReading(const std::string& path) {
    if (path.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    const int utf8Length = static_cast<int>(path.size());
    const int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), utf8Length, nullptr, 0);
    if (wideLength <= 0) return nullptr;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), utf8Length, &wide[0], wideLength);
    return _wfopen(wide.c_str(), L"rb");
}
#else
std::FILE* OpenForReading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}
#endif

}  // namespace

void InitializeXmlEngine() noexcept;
void InitializeXmlEngine() noexcept {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// The parse proper may run out of memory for a message or a buffer of
// ours; that is a failure like any other, never an exception.
template <typename Body>
bool Guarded(ParseError& error, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        error.line = 0;
        error.column = 0;
        try {
            error.message = "Out of memory";
        } catch (...) {
            error.message.clear();
        }
        return false;
    }
}

bool ParseFile(const std::string& path, DocumentSink& sink, ParseError& error) {
    InitializeXmlEngine();
    return Guarded(error, [&] {
        // A path with an embedded NUL would name some other file.
        if (path.empty() || path.find('\0') != std::string::npos) {
            error = ParseError{XmlErrorCode::InvalidPath, "The file name is empty or invalid", 0, 0};
            return false;
        }
        FilePtr file(OpenForReading(path));
        if (!file) {
            error = ParseError{XmlErrorCode::CannotOpen, "The file could not be opened: " + path, 0, 0};
            return false;
        }
        FileSource source(std::move(file));
        source.Allocate();
        const bool ok = Parse(source, sink, error);
        if (!ok && error.message == kReadFailed) error.message += ": " + path;
        return ok;
    });
}

bool ParseMemory(const char* data, std::size_t size, DocumentSink& sink, ParseError& error) {
    InitializeXmlEngine();
    return Guarded(error, [&] {
        MemorySource source(data, size);
        return Parse(source, sink, error);
    });
}

}  // namespace qel_detail
