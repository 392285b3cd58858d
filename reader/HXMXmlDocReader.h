// Parses an XML file (or a document in memory) and hands restorators the
// element they ask for. The reader shares its parsed document and root
// element through counted references: copies share them, and nothing in the
// DOM is ever copied. After a failed Initialize, GetDiagnosis says why.
#pragma once

#include "HXMXmlDiagnosis.h"
#include "HXMXmlExport.h"

#include "KOVAResult.h"
#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELUnicodeString.h"

#include <cstddef>

class HXMXmlRestoratorA;

class KOVAHXMXML_API HXMXmlDocReader {
public:
    HXMXmlDocReader() noexcept;
    HXMXmlDocReader(const HXMXmlDocReader& other) noexcept;
    HXMXmlDocReader& operator=(const HXMXmlDocReader& other) noexcept;
    ~HXMXmlDocReader();

    // Parses the file at `path` without validation and keeps its document
    // and root. Gives KOVA_E_FAIL and leaves the reader's document as it was
    // -- none, or the document of an earlier success -- when the path has one
    // character or fewer (nothing is opened), when the file cannot be read or
    // is not well-formed, or when it has no root element; GetDiagnosis then
    // says which.
    KOVAResult Initialize(const QELUnicodeString& path);
    // Parses the `size` bytes at `data` as Initialize parses a file: the same
    // tree for the same bytes, and the same failures but for the file's own.
    // The bytes are read during the call only. A null `data` with `size` 0
    // is an empty document, which is not well-formed; a null `data` with a
    // size gives KOVA_E_FAIL at once. The reader's document is left as it
    // was on any failure.
    KOVAResult InitializeFromMemory(const char* data, std::size_t size);

    // Why the last Initialize or InitializeFromMemory failed; Kind::None
    // after a success and before either ran. A file that cannot be read
    // gives its kind and the system's reason in the message; a document
    // that is not well-formed or cannot be decoded also gives the line and
    // column where the parser stopped. Copies of the reader keep the
    // diagnosis they had.
    HXMXmlDiagnosis GetDiagnosis() const noexcept;

    // Asks `restorator` for its tag, finds the first child of the root with
    // that tag (else the root itself when its tag matches) and gives what
    // the restorator's RestoreElement gives, run under the fixed numeric
    // locale. Gives KOVA_E_FAIL without calling RestoreElement when nothing
    // matches, as for a tag with a NUL in it, which no element bears. On a
    // reader without a root (no successful Initialize) the lookup raises
    // QELNullReferenceError.
    KOVAResult Restore(HXMXmlRestoratorA& restorator);

private:
    QELIDOMDocument_var _document;
    QELIDOMElement_var _root;
    HXMXmlDiagnosis _diagnosis;
};
