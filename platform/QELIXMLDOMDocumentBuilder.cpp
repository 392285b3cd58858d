/*
 * Turns files or memory into DOM documents, and documents back into a file or a string. Both parse
 * calls go through ParseInto, which feeds the parser's events into a fresh document and hands it
 * over only once the parse has succeeded. Both write calls check options and document first, then
 * run the same serializer into a different sink, a file writer or a string. The builder object
 * keeps two separate records, the last parse error and the last write error, which the getters at
 * the end read. Each call overwrites its own record, so a getter has to be called before the next
 * operation of its kind.
 */
#include "QELIXMLDOMDocumentBuilder.h"

#include "CountedAllocator.h"
#include "DomFileWriter.h"
#include "DomNodes.h"
#include "DomSerializer.h"
#include "DomServiceObjects.h"
#include "DomTreeSink.h"
#include "XmlParserFor.h"

#include <new>
#include <stdexcept>

using namespace qel_detail;

namespace {

// Compare has more outcomes than equal and different; whatever is not kDifferent counts as a match
// here, so a value such as "FALSE" passes for "false".
bool EqualsIgnoringCase(const QELUnicodeString& a, const char* b) noexcept {
    return a.Compare(b) != QELUnicodeString::kDifferent;
}

// Empty lists pass, and so does the one known option given twice. The name must match exactly,
// while its value may differ in case: "QELDoValidation" with "False" is accepted, with "true" it
// gives QEL_E_OPTION.
int CheckParseOptions(const QELListValQELUnicodeString& names, const QELListValQELUnicodeString& values) {
    // Has to come before the loop: values[i] is indexed by the size of names, and the list's
    // operator[] requires an index below its own size.
    if (names.Size() != values.Size()) return QEL_E_OPTION;
    for (int i = 0; i < names.Size(); ++i) {
        if (names[i] != "QELDoValidation" || !EqualsIgnoringCase(values[i], "false")) return QEL_E_OPTION;
    }
    return QEL_OK;
}

// Replaces whatever error was recorded, so that the getters name memory as the cause, and returns
// the status that goes with it.
int OutOfMemory(ParseError& error) noexcept {
    SetOutOfMemory(error);
    return QEL_E_FAIL;
}

// Parses with a fresh document; hands it over only on success. Running out
// of memory gives QEL_E_FAIL, never the status of a document that is not
// well-formed.
template <class ParseCall>
int ParseInto(DomBuilder& builder, QELIDOMDocument_var& document, ParseCall parseCall) {
    builder._lastError = ParseError{};
    // The caller's reference is not touched until the end. On every early return this local
    // reference goes out of scope and the half-built document with it.
    QELIDOMDocument_var fresh(DomDocument::Create());
    if (fresh == nullptr) return OutOfMemory(builder._lastError);
    auto& doc = *static_cast<DomDocument*>(fresh.Get());
    DomTreeSink sink(doc);
    if (!parseCall(sink, builder._lastError)) {
        // The document refuses the parser's events only when its memory
        // has run out or a node outgrows its size field; the first is no
        // fault of the document's.
        if (builder._lastError.Kind() == XmlErrorKind::RefusedBySink && doc.GetArena().RanOutOfMemory())
            return OutOfMemory(builder._lastError);
        // Here the parser has already recorded the lack of memory itself, so only the status needs
        // choosing. A refusal with memory left, a node too large for its size field, falls through
        // to QEL_E_PARSE.
        if (builder._lastError.Kind() == XmlErrorKind::OutOfMemory) return QEL_E_FAIL;
        return QEL_E_PARSE;
    }
    builder._lastError = ParseError{};
    document = fresh;
    return QEL_OK;
}

// Names and values are matched in pairs. `indent` starts as false and a repeated "QELIndentation"
// lets the last one win: "1" followed by "0" writes without indentation.
int CheckWriteOptions(const QELListValQELUnicodeString& names, const QELListValQELUnicodeString& values,
                      bool& indent) {
    if (names.Size() != values.Size()) return QEL_E_OPTION;
    indent = false;
    for (int i = 0; i < names.Size(); ++i) {
        if (names[i] == "QELEncoding") {
            // The encoding is only checked, not passed on, since UTF-8 is the one value accepted.
            if (!EqualsIgnoringCase(values[i], "UTF-8")) return QEL_E_OPTION;
        } else if (names[i] == "QELIndentation") {
            if (values[i] == "1") {
                indent = true;
            } else if (values[i] == "0") {
                indent = false;
            } else {
                return QEL_E_OPTION;
            }
        } else {
            return QEL_E_OPTION;
        }
    }
    return QEL_OK;
}

// Without a root element the text would hold a declaration only, which no
// parser reads back as a document.
int CheckWritable(const QELIDOMDocument_var& document) {
    // writeToString relies on this null check, as the next call dereferences the document.
    if (document == nullptr) return QEL_E_INVALID_ARGUMENT;
    QELIDOMElement_var root;
    // A failed call and a successful one that finds no root are treated alike.
    if (document->getDocumentElement(root) < 0 || root == nullptr) return QEL_E_HIERARCHY;
    return QEL_OK;
}

// The text gathers in memory of the counted allocator; only the caller's
// string, made once at the end, is the C++ heap's.
class StringSink final : public ByteSink {
public:
    bool Write(const char* data, std::size_t size) override {
        // Exceptions end here and become false, the way a ByteSink reports failure. length_error
        // covers a text beyond the string's maximum size, which is no bad_alloc.
        try {
            text.append(data, size);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        return true;
    }

    CountedString text;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new XmlErrorKind. A value outside the list ends up as NotWellFormed.
QELIXMLDOMDocumentBuilder::ErrorKind KindOf(XmlErrorKind kind) noexcept {
    using Kind = QELIXMLDOMDocumentBuilder::ErrorKind;
    switch (kind) {
    case XmlErrorKind::None: return Kind::None;
    case XmlErrorKind::InvalidPath: return Kind::InvalidPath;
    case XmlErrorKind::FileNotFound: return Kind::FileNotFound;
    case XmlErrorKind::PermissionDenied: return Kind::PermissionDenied;
    case XmlErrorKind::CannotOpen: return Kind::CannotOpen;
    case XmlErrorKind::IsFolder: return Kind::IsFolder;
    case XmlErrorKind::NotRegularFile: return Kind::NotRegularFile;
    case XmlErrorKind::CannotRead: return Kind::CannotRead;
    case XmlErrorKind::OutOfMemory: return Kind::OutOfMemory;
    case XmlErrorKind::NotWellFormed: return Kind::NotWellFormed;
    case XmlErrorKind::Undecodable: return Kind::Undecodable;
    case XmlErrorKind::UnsupportedEncoding: return Kind::UnsupportedEncoding;
    case XmlErrorKind::EntityLimit: return Kind::EntityLimit;
    case XmlErrorKind::ExternalEntity: return Kind::ExternalEntity;
    case XmlErrorKind::RefusedBySink: return Kind::RefusedByDocumentModel;
    }
    return Kind::NotWellFormed;
}

}  // namespace

int QELIXMLDOMDocumentBuilder::parse(const QELUnicodeString& path, QELIDOMDocument_var& document,
                                     const QELListValQELUnicodeString& optionNames,
                                     const QELListValQELUnicodeString& optionValues,
                                     const QELISAXEntityResolver_var& entityResolver,
                                     const QELISAXErrorHandler_var& errorHandler) {
    if (entityResolver != nullptr || errorHandler != nullptr) return QEL_E_INVALID_ARGUMENT;
    if (const int status = CheckParseOptions(optionNames, optionValues); status < 0) return status;
    if (path.IsEmpty()) return QEL_E_INVALID_ARGUMENT;
    auto& self = *static_cast<DomBuilder*>(this);
    const int status = ParseInto(self, document, [&](DomTreeSink& sink, ParseError& error) {
        return ParseFileFor(path.Str(), sink, error);
    });
    // ParseInto does not tell an unreadable file from a malformed one and gives QEL_E_PARSE for
    // both. The recorded kind separates them here; QEL_E_FAIL and QEL_OK pass through unchanged.
    return status == QEL_E_PARSE && IsInputError(self._lastError.Kind()) ? QEL_E_IO : status;
}

int QELIXMLDOMDocumentBuilder::parseMemory(const char* data, std::size_t size,
                                           QELIDOMDocument_var& document) {
    // A null pointer with size 0 is accepted as an empty text; the call below then swaps in "" so
    // that the parser still gets a valid pointer.
    if (data == nullptr && size != 0) return QEL_E_INVALID_ARGUMENT;
    return ParseInto(*static_cast<DomBuilder*>(this), document, [&](DomTreeSink& sink, ParseError& error) {
        return ParseMemoryFor(data == nullptr ? "" : data, size, sink, error);
    });
}

int QELIXMLDOMDocumentBuilder::getDOMImplementation(QELIDOMImplementation_var& implementation) {
    // Held in a local first, so that `implementation` keeps its old value when the allocation
    // fails.
    QELIDOMImplementation_var fresh(NewCounted<DomImplementation>());
    if (fresh == nullptr) return QEL_E_FAIL;
    implementation = fresh;
    return QEL_OK;
}

int QELIXMLDOMDocumentBuilder::write(const QELIDOMDocument_var& document, const QELUnicodeString& path,
                                     const QELListValQELUnicodeString& optionNames,
                                     const QELListValQELUnicodeString& optionValues) {
    std::string& lastError = static_cast<DomBuilder*>(this)->_lastWriteError;
    // Cleared before the first check, so a call refused for its options or arguments leaves no
    // message from an earlier write.
    lastError.clear();
    bool indent = false;
    if (const int status = CheckWriteOptions(optionNames, optionValues, indent); status < 0) return status;
    if (document == nullptr || path.IsEmpty()) return QEL_E_INVALID_ARGUMENT;
    if (const int status = CheckWritable(document); status < 0) return status;
    // Declared outside the try block because its failure record is still needed after an exception
    // has been caught.
    AtomicFileWriter file;
    bool saved = false;
    try {
        // The order matters: && stops at the first failure, so Commit runs only when the file was
        // opened and the whole document was serialized.
        saved = file.Open(path.Str()) &&
                SerializeDocument(*static_cast<const DomDocument*>(document.Get()), indent, file) &&
                file.Commit();
    } catch (...) {
        // The writer's names and gathered text ran out of memory.
        saved = false;
    }
    if (saved) return QEL_OK;
    // Composing the message allocates too. If that throws, the message is left empty and the
    // caller still gets QEL_E_IO.
    try {
        // Without a failure of the file's, memory ran out.
        lastError = file.Failure().step != SaveFailure::Step::None
                        ? file.FailureMessage()
                        : "The file " + path.Str() + " could not be written: out of memory";
    } catch (...) {
        lastError.clear();
    }
    return QEL_E_IO;
}

int QELIXMLDOMDocumentBuilder::writeToString(const QELIDOMDocument_var& document, std::string& text,
                                             const QELListValQELUnicodeString& optionNames,
                                             const QELListValQELUnicodeString& optionValues) {
    bool indent = false;
    if (const int status = CheckWriteOptions(optionNames, optionValues, indent); status < 0) return status;
    if (const int status = CheckWritable(document); status < 0) return status;
    StringSink sink;
    if (!SerializeDocument(*static_cast<const DomDocument*>(document.Get()), indent, sink)) return QEL_E_FAIL;
    // Refused like any request of ours, so that the loop of failures reaches
    // this one too.
    if (ChunkRequestRefused()) return QEL_E_FAIL;
    try {
        // The copy is completed before `text` is touched, and swap does not throw, so a failure
        // leaves the caller's string as it was.
        std::string result(sink.text.data(), sink.text.size());
        text.swap(result);
    } catch (const std::bad_alloc&) {
        return QEL_E_FAIL;
    } catch (const std::length_error&) {
        return QEL_E_FAIL;
    }
    return QEL_OK;
}

QELUnicodeString QELIXMLDOMDocumentBuilder::GetLastErrorMessage() const {
    return QELUnicodeString(static_cast<const DomBuilder*>(this)->_lastError.message);
}

int QELIXMLDOMDocumentBuilder::GetLastErrorLine() const noexcept {
    return static_cast<const DomBuilder*>(this)->_lastError.line;
}

int QELIXMLDOMDocumentBuilder::GetLastErrorColumn() const noexcept {
    return static_cast<const DomBuilder*>(this)->_lastError.column;
}

// Kept apart from the parse error, so a write leaves the message, line and column of the last
// parse readable.
QELUnicodeString QELIXMLDOMDocumentBuilder::GetLastWriteErrorMessage() const {
    return QELUnicodeString(static_cast<const DomBuilder*>(this)->_lastWriteError);
}

QELIXMLDOMDocumentBuilder::ErrorKind QELIXMLDOMDocumentBuilder::GetLastErrorKind() const noexcept {
    return KindOf(static_cast<const DomBuilder*>(this)->_lastError.Kind());
}
