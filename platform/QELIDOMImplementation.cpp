/*
 * Builds a document and its root element under a local reference and hands it out only when both
 * exist.
 */
#include "QELIDOMImplementation.h"

#include "DomChars.h"
#include "DomNodes.h"
#include "DomServiceObjects.h"

using namespace qel_detail;

int QELIDOMImplementation::createDocument(const QELUnicodeString& namespaceURI,
                                          const QELUnicodeString& qualifiedName,
                                          const QELIDOMDocumentType_var& doctype,
                                          QELIDOMDocument_var& document) {
    if (!namespaceURI.IsEmpty() || doctype != nullptr || !IsXmlName(qualifiedName.View()))
        return QEL_E_INVALID_ARGUMENT;
    // Held locally, so an early return below drops the half-built document and leaves `document`
    // as it was.
    QELIDOMDocument_var fresh(DomDocument::Create());
    if (fresh == nullptr) return QEL_E_FAIL;
    auto* doc = static_cast<DomDocument*>(fresh.Get());
    DomElement* root = doc->NewElement(qualifiedName.View());
    // The fresh document has no root yet, so QELIDOMNode::appendChild's checks are not needed.
    if (root == nullptr || !doc->AppendChild(*doc, root)) return QEL_E_FAIL;
    document = fresh;
    return QEL_OK;
}
