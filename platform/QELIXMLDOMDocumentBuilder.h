// Parses files into documents and writes documents to files.
// One builder may be used for many documents; it is not for concurrent use
// (separate builders parse concurrently from separate threads).
#pragma once

#include "KOVAPlatformExport.h"
#include "QELDOMFwd.h"
#include "QELListValQELUnicodeString.h"
#include "QELUnicodeString.h"

#include <cstddef>
#include <string>

class KOVA_PLATFORM_API QELIXMLDOMDocumentBuilder : public QELBaseUnknown {
public:
    // Why the last parse failed, for callers that act on the cause; the
    // message says the same for people.
    enum class ErrorKind : unsigned char {
        None,              // the last parse succeeded, or none ran
        InvalidPath,       // an empty path, or one the system cannot take
        FileNotFound,      // no such file, or a folder on the way missing
        PermissionDenied,  // the system refuses this process the file
        CannotOpen,        // any other reason the system gives; the message names it
        IsFolder,          // a folder where a file was wanted
        NotRegularFile,    // a FIFO, a device
        CannotRead,        // the system failed while reading
        OutOfMemory,
        NotWellFormed,        // the message, line and column say where and why
        Undecodable,          // bytes the document's encoding cannot decode
        UnsupportedEncoding,  // an encoding neither the parser nor the system knows
        EntityLimit,          // entity expansion beyond the parser's budget
        ExternalEntity,       // a reference to an entity whose text is never read
        RefusedByDocumentModel,
    };

    static constexpr const char* InterfaceName() noexcept { return "QELIXMLDOMDocumentBuilder"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::Builder; }

    // Parses the file at `path` (UTF-8; only a file, never a URL) without
    // validation. Options: "QELDoValidation" = "false" only, else
    // QEL_E_OPTION. The resolver and handler must be null, else
    // QEL_E_INVALID_ARGUMENT. External entities and DTDs are never loaded.
    // A file that cannot be opened gives QEL_E_IO, one that is not
    // well-formed QEL_E_PARSE, running out of memory QEL_E_FAIL (the last
    // error then says so). On failure `document` is unchanged and the last
    // error is kept.
    int parse(const QELUnicodeString& path, QELIDOMDocument_var& document,
              const QELListValQELUnicodeString& optionNames, const QELListValQELUnicodeString& optionValues,
              const QELISAXEntityResolver_var& entityResolver, const QELISAXErrorHandler_var& errorHandler);
    // The same for a document in memory (for tools and tests).
    int parseMemory(const char* data, std::size_t size, QELIDOMDocument_var& document);

    int getDOMImplementation(QELIDOMImplementation_var& implementation);

    // Writes `document` to `path` (UTF-8). Options: "QELEncoding" = "UTF-8",
    // "QELIndentation" = "1" (or "0", the default: nothing added); anything
    // else gives QEL_E_OPTION. The file is written beside the target, flushed
    // to disk and renamed over it (and, on POSIX, the folder flushed): on
    // failure (QEL_E_IO) an existing file is left untouched and no temporary
    // file remains. Only a regular, writable file is ever replaced: a folder,
    // a device, a FIFO (never opened) or a write-protected file as target
    // fails. On POSIX a symbolic link is followed and the file it names
    // replaced, the link staying. A file with other hard links, or in a
    // folder the process may not write, or whose folder refuses the rename
    // (another user's file in a sticky folder) is rewritten in place: its
    // new size is reserved on the disk before its first byte is
    // overwritten, so that a full disk leaves it as it was (only the disk
    // failing part way through the rewrite can cut it). Owner, group and
    // permissions are kept where the process may set them. A null document
    // or an empty path gives QEL_E_INVALID_ARGUMENT, a document without a
    // root element QEL_E_HIERARCHY; GetLastWriteErrorMessage says why a
    // QEL_E_IO came.
    int write(const QELIDOMDocument_var& document, const QELUnicodeString& path,
              const QELListValQELUnicodeString& optionNames, const QELListValQELUnicodeString& optionValues);
    // The same bytes as write gives for a file, into `text`, which is
    // replaced only on success. The same options and failures, but for the
    // file's: QEL_E_FAIL when memory runs out.
    int writeToString(const QELIDOMDocument_var& document, std::string& text,
                      const QELListValQELUnicodeString& optionNames,
                      const QELListValQELUnicodeString& optionValues);

    // Why the last write gave QEL_E_IO, in one line: the path, the step
    // that failed and the system's reason ("The file out.xml cannot be
    // written: no such folder"). Empty after any other result.
    [[nodiscard]] QELUnicodeString GetLastWriteErrorMessage() const;

    // The last parse error of this builder: message, 1-based line and column
    // (0 when unknown). Empty after a successful parse.
    [[nodiscard]] QELUnicodeString GetLastErrorMessage() const;
    [[nodiscard]] int GetLastErrorLine() const noexcept;
    [[nodiscard]] int GetLastErrorColumn() const noexcept;
    [[nodiscard]] ErrorKind GetLastErrorKind() const noexcept;

protected:
    using QELBaseUnknown::QELBaseUnknown;
    ~QELIXMLDOMDocumentBuilder() = default;
};

#include "QELIDOMDocument.h"
#include "QELIDOMImplementation.h"
#include "QELISAXEntityResolver.h"
#include "QELISAXErrorHandler.h"
