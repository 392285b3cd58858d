// Creates documents.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELDOMFwd.h"
#include "QELUnicodeString.h"

class KOVA_PLATFORM_API QELIDOMImplementation : public QELBaseUnknown {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMImplementation"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::Implementation; }

    // A new document whose document element bears `qualifiedName`. Only the
    // empty namespace URI and a null document type are taken; the name must
    // be an XML 1.0 Name.
    int createDocument(const QELUnicodeString& namespaceURI, const QELUnicodeString& qualifiedName,
                       const QELIDOMDocumentType_var& doctype, QELIDOMDocument_var& document);

protected:
    using QELBaseUnknown::QELBaseUnknown;
    ~QELIDOMImplementation() = default;
};

#include "QELIDOMDocument.h"
#include "QELIDOMDocumentType.h"
