/*
 * Matches the class identifier first, then creates into a local holder, so the caller's `builder`
 * is assigned only after both checks pass.
 */
#include "QELXMLDOMService.h"

#include "DomServiceObjects.h"

int CreateQELIXMLDOMDocumentBuilder(const QELCLSID& classID, QELIXMLDOMDocumentBuilder_var& builder) {
    if (!(classID == CLSID_XML4C_DOM)) return QEL_E_INVALID_ARGUMENT;
    QELIXMLDOMDocumentBuilder_var fresh(qel_detail::NewCounted<qel_detail::DomBuilder>());
    if (fresh == nullptr) return QEL_E_FAIL;
    builder = fresh;
    return QEL_OK;
}
