// Parses an XML file and hands restorators the element they ask for. The
// reader shares its parsed document and root element through counted
// references: copies share them, and nothing in the DOM is ever copied.
#pragma once

#include "HXMXmlExport.h"

#include "KOVAResult.h"
#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELUnicodeString.h"

class HXMXmlRestoratorA;

class KOVAHXMXML_API HXMXmlDocReader {
public:
    HXMXmlDocReader() noexcept;
    HXMXmlDocReader(const HXMXmlDocReader& other) noexcept;
    HXMXmlDocReader& operator=(const HXMXmlDocReader& other) noexcept;
    ~HXMXmlDocReader();

    // Parses the file at `path` without validation and keeps its document
    // and root. Gives KOVA_E_FAIL and leaves the reader as it was -- empty,
    // or holding the document of an earlier success -- when the path has one
    // character or fewer (nothing is opened), when the file cannot be read or
    // is not well-formed, or when it has no root element.
    KOVAResult Initialize(const QELUnicodeString& path);

    // Asks `restorator` for its tag, finds the first child of the root with
    // that tag (else the root itself when its tag matches) and gives what
    // the restorator's RestoreElement gives, run under the fixed numeric
    // locale. Gives KOVA_E_FAIL without calling RestoreElement when nothing
    // matches. On a reader without a root (no successful Initialize) the
    // lookup raises QELNullReferenceError.
    KOVAResult Restore(HXMXmlRestoratorA& restorator);

private:
    QELIDOMDocument_var _document;
    QELIDOMElement_var _root;
};
