// Why the last Initialize (or Save) of a reader or a writer failed: a kind
// to act on, a one-line message for people and, for a document that is not
// well-formed, where the parser stopped. A plain value that holds no DOM
// object; copies share one immutable message, so copying never fails.
#pragma once

#include "HXMXmlExport.h"

#include "QELUnicodeString.h"

#include <memory>
#include <string>

class KOVAHXMXML_API HXMXmlDiagnosis {
public:
    enum class Kind : unsigned char {
        None,             // the operation succeeded, or none ran yet
        InvalidArgument,  // a path of one character or fewer, null data with a size
        NoBuilder,        // the platform gave no document builder or DOM implementation

        // The file could not be read. The message names the file and, for
        // CannotOpen, the reason the system gave.
        FileNotFound,
        PermissionDenied,
        IsFolder,
        NotRegularFile,  // a FIFO, a device
        CannotOpen,
        CannotRead,  // the system failed while reading

        OutOfMemory,

        // The document was read but refused.
        NotWellFormed,        // GetLine() and GetColumn() say where
        Undecodable,          // bytes its encoding cannot decode; where, as for NotWellFormed
        UnsupportedEncoding,  // an encoding neither the parser nor the system knows
        TooLarge,             // its entities expand beyond the parser's budget
        ExternalEntity,       // it refers to an entity whose text is never read
        NoRootElement,
        RefusedByDom,  // a name or a text that the DOM does not take

        // The writer.
        NotInitialized,  // Save before a successful Initialize
        HeaderIncomplete,
        // The file could not be written; the message names the step and the
        // system's reason. An existing file is left as it was, unless the
        // disk itself failed part way through rewriting it in place (the
        // message then says it may be cut short).
        CannotWrite,
    };

    // Kind::None, an empty message, no position.
    HXMXmlDiagnosis() noexcept;
    // `line` and `column` are 1-based, 0 when unknown (as for every kind but
    // the document's own errors).
    HXMXmlDiagnosis(Kind kind, std::string message, int line = 0, int column = 0);

    Kind GetKind() const noexcept { return _kind; }
    // True for every kind but None.
    bool IsFailure() const noexcept { return _kind != Kind::None; }
    // The message in English, UTF-8, one line without a final period; empty
    // for Kind::None.
    QELUnicodeString GetMessage() const;
    int GetLine() const noexcept { return _line; }
    int GetColumn() const noexcept { return _column; }
    // The kind's name as written in this header ("NotWellFormed"), for logs.
    static const char* KindName(Kind kind) noexcept;

private:
    Kind _kind;
    int _line;
    int _column;
    std::shared_ptr<const std::string> _message;
};
