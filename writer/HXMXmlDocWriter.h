// Builds one XML document in memory and saves it as indented UTF-8, to a
// file or to a string. The writer holds builder, document and root by
// counted reference: copies share one document, which lives as long as any
// reference to it does. After a failed Initialize or Save, GetDiagnosis
// says which step failed.
#pragma once

#include "HXMXmlDiagnosis.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlExport.h"
#include "KOVAResult.h"
#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIXMLDOMDocumentBuilder.h"
#include "QELUnicodeString.h"

#include <cstdint>
#include <string>

class HXMXmlGeneratorA;

// Every failure is a KOVA_E_FAIL result; a failed step undoes nothing.
class KOVAHXMXML_API HXMXmlDocWriter {
public:
    HXMXmlDocWriter();
    // Shares the other writer's builder, document and root; copies its
    // header values.
    HXMXmlDocWriter(const HXMXmlDocWriter& other);
    HXMXmlDocWriter& operator=(const HXMXmlDocWriter& other);
    virtual ~HXMXmlDocWriter();

    // Creates a new document whose root element is `rootName` (replacing any
    // earlier one; copies made before keep theirs) and, when `addHeader`,
    // its "Header" block from the values set before. KOVA_E_FAIL when the
    // DOM service refuses, e.g. for a root name that is not an XML name;
    // a failing header still leaves the document and root usable.
    KOVAResult Initialize(const QELUnicodeString& rootName, bool addHeader);

    // Appends a new element `tagName` to `parent` and gives it in `element`.
    // KOVA_E_FAIL and `element` unchanged before Initialize, for a null
    // parent or for a name the DOM refuses. When `parent` refuses the child
    // (an element of another document, say) the result is KOVA_E_FAIL and
    // `element` holds the new element, outside the tree.
    KOVAResult AddNode(QELIDOMElement_var& parent, const QELUnicodeString& tagName,
                       QELIDOMElement_var& element);
    // Appends a value element: `tagName` holding one text node `textValue`
    // (an empty value still gets its empty text node). Fails as AddNode
    // does; text the DOM refuses leaves the new element in place, empty.
    KOVAResult AddValueNode(QELIDOMElement_var& parent, const QELUnicodeString& tagName,
                            const QELUnicodeString& textValue, QELIDOMElement_var& element);
    // Sets the attribute, replacing one of the same name. KOVA_E_FAIL before
    // Initialize, for a null element, for a name or value the DOM refuses,
    // for an element of another document and when memory runs out (the
    // attribute is then not set).
    KOVAResult AddNodeAttribute(QELIDOMElement_var& element, const QELUnicodeString& attributeName,
                                const QELUnicodeString& attributeValue);
    // Lets `generator` fill its element under the root; gives the
    // generator's result. Needs a successful Initialize: a null root raises
    // the platform's null-reference error.
    KOVAResult Generate(HXMXmlGeneratorA& generator);
    // Writes the document to `path` as indented UTF-8, as often as wanted.
    // KOVA_E_FAIL before Initialize or when the file cannot be written.
    KOVAResult Save(const QELUnicodeString& path);
    // Gives in `text` the bytes that Save writes to a file, byte for byte.
    // KOVA_E_FAIL, with `text` unchanged, before Initialize, for a document
    // without a root element or when memory runs out.
    KOVAResult SaveToString(std::string& text);

    // Which step of the last Initialize, Save or SaveToString failed, and
    // why; Kind::None after a success and before any ran. A header that
    // failed names the element it could not add (HeaderIncomplete), a root
    // name the DOM refuses gives RefusedByDom, Save before Initialize
    // NotInitialized, a file that cannot be written CannotWrite (its message
    // names the file, the step that failed and the system's reason:
    // "Save: the file a.xml cannot be written: no such folder"). The other
    // operations leave it as it is. Copies keep the diagnosis they had.
    HXMXmlDiagnosis GetDiagnosis() const;

    // Gives the root in `root`; KOVA_E_FAIL and `root` unchanged while there
    // is none.
    KOVAResult GetRoot(QELIDOMElement_var& root);
    // The root, null while there is none.
    QELIDOMElement_var GetRoot();
    // The document, null while there is none.
    QELIDOMDocument_var GetDocument();

    // Values of the "Header" block, read by the next Initialize only: set
    // them before it. None checks its arguments; each gives KOVA_S_OK.
    KOVAResult SetDocumentInfo(const HXMXmlDocumentInfo& documentInfo);
    // Adds "ProductStrutureInfo" to the header.
    KOVAResult SetProductInfo(const QELUnicodeString& productName,
                              const QELUnicodeString& productSourceFilePath);
    // Adds "PartReferenceInfo" to the header; the unique ID is written as a
    // signed 32-bit number (4294967295 gives -1), as readers expect.
    KOVAResult SetReferenceInfo(const QELUnicodeString& referenceName,
                                const QELUnicodeString& referenceStorageName,
                                const QELUnicodeString& referenceType, unsigned int referenceUniqueID);

private:
    KOVAResult CreateRoot(QELIDOMElement_var& root);
    KOVAResult AddRootAttributes(QELIDOMElement_var& root);
    KOVAResult AddHeader(QELIDOMElement_var& root);
    void NoteHeaderFailure(const QELUnicodeString& element);
    KOVAResult Write(const QELUnicodeString* path, std::string* text);

    QELIXMLDOMDocumentBuilder_var _builder;
    QELIDOMDocument_var _document;
    QELIDOMElement_var _root;

    QELUnicodeString _referenceName;
    QELUnicodeString _referenceStorageName;
    QELUnicodeString _referenceType;
    std::uint32_t _referenceUniqueID;
    bool _referenceInfoSet;
    QELUnicodeString _productName;
    QELUnicodeString _productSourceFilePath;
    bool _productInfoSet;
    HXMXmlDocumentInfo _documentInfo;
    HXMXmlDiagnosis _diagnosis;
};
