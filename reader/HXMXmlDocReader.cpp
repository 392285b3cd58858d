#include "HXMXmlDocReader.h"

#include "HXMXmlRestoratorA.h"
#include "KOVALocalNumericLocaleOverride.h"
#include "QELListValQELUnicodeString.h"
#include "QELXMLDOMService.h"

#include <utility>

HXMXmlDocReader::HXMXmlDocReader() noexcept = default;
HXMXmlDocReader::HXMXmlDocReader(const HXMXmlDocReader& other) noexcept = default;
// Member-wise: the document reference first, then the root.
HXMXmlDocReader& HXMXmlDocReader::operator=(const HXMXmlDocReader& other) noexcept = default;
// Members go in reverse order: the root is released before the document.
HXMXmlDocReader::~HXMXmlDocReader() = default;

KOVAResult HXMXmlDocReader::Initialize(const QELUnicodeString& path) {
    if (path.GetLengthInChar() <= 1) return KOVA_E_FAIL;

    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    if (builder == nullptr) return KOVA_E_FAIL;

    QELListValQELUnicodeString optionNames;
    QELListValQELUnicodeString optionValues;
    optionNames.Append("QELDoValidation");
    optionValues.Append("false");
    const QELISAXEntityResolver_var entityResolver;
    const QELISAXErrorHandler_var errorHandler;

    // Parsed into locals so that a failure never disturbs a document this
    // reader already holds.
    QELIDOMDocument_var document;
    if (builder->parse(path, document, optionNames, optionValues, entityResolver, errorHandler) < 0 ||
        document == nullptr) {
        return KOVA_E_FAIL;
    }
    QELIDOMElement_var root;
    document->getDocumentElement(root);
    if (root == nullptr) return KOVA_E_FAIL;

    _document = std::move(document);
    _root = std::move(root);
    return KOVA_S_OK;
}

KOVAResult HXMXmlDocReader::Restore(HXMXmlRestoratorA& restorator) {
    KOVAResult result = KOVA_E_FAIL;
    const QELUnicodeString tagName = restorator.GetElementName();

    QELIDOMElement_var element;
    if (!restorator.GetNode(_root, tagName.ConvertToChar(), element)) return result;

    {
        const KOVALocalNumericLocaleOverride numericLocale;
        result = restorator.RestoreElement(element);
    }
    return result;
}
