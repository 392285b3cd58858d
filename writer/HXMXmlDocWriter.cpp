/*
 * Builds an XML document in the platform DOM, optionally starts it with a Header block, and writes
 * it to a file or a string. The Set methods only store values; Initialize reads them while it
 * builds the header, so they must be called before it. Initialize leaves the builder, the document
 * and the root in members, on which the node helpers, Generate and Write then work. Initialize and
 * Write record the reason for a failure in `_diagnosis`, while the node helpers report through
 * their result alone.
 */
#include "HXMXmlDocWriter.h"

#include "HXMXmlGeneratorA.h"
#include "KOVAHXMInitialize.h"
#include "QELIDOMImplementation.h"
#include "QELIDOMText.h"
#include "QELListValQELUnicodeString.h"
#include "QELXMLDOMService.h"

#include <utility>

// With both flags false the header gets neither a product nor a reference block until the matching
// Set method is called.
HXMXmlDocWriter::HXMXmlDocWriter()
    : _referenceUniqueID(0), _referenceInfoSet(false), _productInfoSet(false) {}

HXMXmlDocWriter::HXMXmlDocWriter(const HXMXmlDocWriter& other) = default;

HXMXmlDocWriter& HXMXmlDocWriter::operator=(const HXMXmlDocWriter& other) = default;

HXMXmlDocWriter::~HXMXmlDocWriter() = default;

KOVAResult HXMXmlDocWriter::Initialize(const QELUnicodeString& rootName, bool addHeader) {
    using Kind = HXMXmlDiagnosis::Kind;
    // Cleared first because NoteHeaderFailure records nothing while a failure is already there:
    // one left from an earlier call would hide a new one.
    _diagnosis = HXMXmlDiagnosis();
    // Lives to the end of the call, so that every step below runs in the
    // environment it prepares.
    KOVAHXMInitialize environment;
    (void)environment.SetTvEnvWithoutTvPreq();
    (void)environment.Initialize();

    // The builder is kept in a member because Write needs it again, long after this call.
    if (CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, _builder) < 0 || _builder == nullptr) {
        _diagnosis = HXMXmlDiagnosis(Kind::NoBuilder, "Initialize: the platform gave no document builder");
        return KOVA_E_FAIL;
    }

    QELIDOMImplementation_var implementation;
    if (_builder->getDOMImplementation(implementation) < 0 || implementation == nullptr) {
        _diagnosis = HXMXmlDiagnosis(Kind::NoBuilder, "Initialize: the platform gave no DOM implementation");
        return KOVA_E_FAIL;
    }

    // A null document type and an empty namespace give a plain document: no DOCTYPE, and a root in
    // no namespace.
    const QELIDOMDocumentType_var noDocumentType;
    const int created =
        implementation->createDocument(QELUnicodeString(""), rootName, noDocumentType, _document);
    if (created < 0 || _document == nullptr) {
        // Only an invalid-argument status is blamed on the root name; other failures, a null
        // document with a good status included, are reported as lack of memory.
        _diagnosis =
            created == QEL_E_INVALID_ARGUMENT
                ? HXMXmlDiagnosis(Kind::RefusedByDom,
                                  "Initialize: the root name \"" + rootName.Str() + "\" is not an XML name")
                : HXMXmlDiagnosis(Kind::OutOfMemory, "Initialize: the document could not be created");
        return KOVA_E_FAIL;
    }

    // createDocument has already made the root element from `rootName`; this only fetches it into
    // `_root`.
    KOVAResult result = CreateRoot(_root);
    if (!result.IsSuccess()) {
        _diagnosis = HXMXmlDiagnosis(Kind::NoRootElement, "Initialize: the new document has no root element");
    }
    // A header failure makes the result a failure but leaves document, root and builder in place.
    // The header goes in before any caller can add content, which keeps it the root's first child
    // element, where ReadHeaderBlock expects it.
    if (addHeader && _root != nullptr) {
        result &= AddRootAttributes(_root);
        result &= AddHeader(_root);
    }
    return result;
}

// Despite the name it creates nothing: it looks up the document's root element. `root` first
// receives the current `_root`, so when the lookup fails the caller holds that value, which may be
// null. Without a document `root` is not touched.
KOVAResult HXMXmlDocWriter::CreateRoot(QELIDOMElement_var& root) {
    if (_document == nullptr) return KOVA_E_FAIL;
    KOVAResult result = KOVA_E_FAIL;
    root = _root;
    QELIDOMElement_var documentElement;
    if (_document->getDocumentElement(documentElement) >= 0 && documentElement != nullptr) {
        result = KOVA_S_OK;
        root = documentElement;
    }
    return result;
}

// The new element is created by `_document` and then appended as the last child of `parent`, so
// the order of calls is the order in the output. When appending fails, `element` is already set
// but hangs nowhere in the tree, so callers must go by the result and not by a non-null element.
KOVAResult HXMXmlDocWriter::AddNode(QELIDOMElement_var& parent, const QELUnicodeString& tagName,
                                    QELIDOMElement_var& element) {
    if (_document == nullptr || parent == nullptr) return KOVA_E_FAIL;
    if (_document->createElement(tagName, element) < 0 || element == nullptr) return KOVA_E_FAIL;
    if (parent->appendChild(element) < 0) return KOVA_E_FAIL;
    return KOVA_S_OK;
}

// Gives <tagName>textValue</tagName> under `parent`. The element is attached before its text is
// made, so a failure at the text leaves an empty element in the document. An empty `textValue`
// still gets a text node.
KOVAResult HXMXmlDocWriter::AddValueNode(QELIDOMElement_var& parent, const QELUnicodeString& tagName,
                                         const QELUnicodeString& textValue, QELIDOMElement_var& element) {
    if (_document == nullptr || parent == nullptr) return KOVA_E_FAIL;
    if (!AddNode(parent, tagName, element).IsSuccess() || element == nullptr) return KOVA_E_FAIL;
    QELIDOMText_var text;
    if (_document->createTextNode(textValue, text) < 0 || text == nullptr) return KOVA_E_FAIL;
    if (element->appendChild(text) < 0) return KOVA_E_FAIL;
    return KOVA_S_OK;
}

KOVAResult HXMXmlDocWriter::AddNodeAttribute(QELIDOMElement_var& element,
                                             const QELUnicodeString& attributeName,
                                             const QELUnicodeString& attributeValue) {
    if (_document == nullptr || element == nullptr) return KOVA_E_FAIL;
    QELIDOMAttr_var attribute;
    if (_document->createAttribute(attributeName, attribute) < 0 || attribute == nullptr) return KOVA_E_FAIL;
    // The value is set before the attribute is attached, so a refused value leaves the element as
    // it was.
    if (attribute->setValue(attributeValue) < 0) return KOVA_E_FAIL;
    // An attribute of the same name is replaced in its place. The element
    // may belong to another document, or memory may run out: reporting a
    // success then would lose the value silently.
    if (element->setAttributeNode(attribute) < 0) return KOVA_E_FAIL;
    return KOVA_S_OK;
}

// The generator receives this writer, to add nodes with, and the root to add them under. Its
// result is passed on unchanged and no diagnosis is recorded here. The root is not checked: before
// Initialize it is handed over null.
KOVAResult HXMXmlDocWriter::Generate(HXMXmlGeneratorA& generator) {
    return generator.Generate(*this, _root);
}

KOVAResult HXMXmlDocWriter::Save(const QELUnicodeString& path) {
    // Exactly one of the two pointers may be null: Write takes a non-null path as a file target
    // and otherwise dereferences the string.
    return Write(&path, nullptr);
}

KOVAResult HXMXmlDocWriter::SaveToString(std::string& text) {
    return Write(nullptr, &text);
}

// One path for both targets, so that a string holds exactly what a file
// would: the same options, the same checks.
KOVAResult HXMXmlDocWriter::Write(const QELUnicodeString* path, std::string* text) {
    using Kind = HXMXmlDiagnosis::Kind;
    const char* const operation = path != nullptr ? "Save" : "SaveToString";
    if (_document == nullptr || _builder == nullptr) {
        _diagnosis = HXMXmlDiagnosis(Kind::NotInitialized,
                                     std::string(operation) +
                                         ": the writer has no document (Initialize has not succeeded)");
        return KOVA_E_FAIL;
    }
    // An option's name and value share a position in the two lists, so every name appended needs
    // its value appended too.
    QELListValQELUnicodeString optionNames;
    QELListValQELUnicodeString optionValues;
    optionNames.Append(QELUnicodeString("QELEncoding"));
    optionValues.Append(QELUnicodeString("UTF-8"));
    optionNames.Append(QELUnicodeString("QELIndentation"));
    optionValues.Append(QELUnicodeString("1"));
    const int status = path != nullptr ? _builder->write(_document, *path, optionNames, optionValues)
                                       : _builder->writeToString(_document, *text, optionNames, optionValues);
    if (status >= 0) {
        // A success also wipes a failure recorded by Initialize or an earlier save, so
        // GetDiagnosis speaks of the latest operation.
        _diagnosis = HXMXmlDiagnosis();
        return KOVA_S_OK;
    }
    // The order of these tests matters. A missing root can befall either target, so it is tested
    // first; the string target is settled next, because the branches after it dereference `path`.
    if (status == QEL_E_HIERARCHY) {
        _diagnosis = HXMXmlDiagnosis(Kind::NoRootElement,
                                     std::string(operation) + ": the document has no root element");
    } else if (path == nullptr) {
        _diagnosis = HXMXmlDiagnosis(Kind::OutOfMemory, "SaveToString: out of memory");
    } else if (path->IsEmpty()) {
        _diagnosis = HXMXmlDiagnosis(Kind::InvalidArgument, "Save: the path is empty");
    } else {
        // The builder's sentence names the file, the step and the system's
        // reason; here it goes on after the operation's name.
        std::string why = _builder->GetLastWriteErrorMessage().Str();
        // The fallback also guarantees that `why` has a first character for the next line. There
        // only an ASCII capital is lowered: "The file a.xml could not be written" becomes "Save:
        // the file a.xml could not be written".
        if (why.empty()) why = "The file " + path->Str() + " could not be written";
        if (why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
        _diagnosis = HXMXmlDiagnosis(Kind::CannotWrite, "Save: " + why);
    }
    return KOVA_E_FAIL;
}

HXMXmlDiagnosis HXMXmlDocWriter::GetDiagnosis() const {
    return _diagnosis;
}

// On failure `root` keeps what the caller had in it; the overload below instead returns the handle
// as it is, null before Initialize.
KOVAResult HXMXmlDocWriter::GetRoot(QELIDOMElement_var& root) {
    if (_document == nullptr || _root == nullptr) return KOVA_E_FAIL;
    root = _root;
    return KOVA_S_OK;
}

QELIDOMElement_var HXMXmlDocWriter::GetRoot() {
    return _root;
}

QELIDOMDocument_var HXMXmlDocWriter::GetDocument() {
    return _document;
}

// Has no effect on a header that is already built; the record is read at the next Initialize with
// a header.
KOVAResult HXMXmlDocWriter::SetDocumentInfo(const HXMXmlDocumentInfo& documentInfo) {
    _documentInfo = documentInfo;
    return KOVA_S_OK;
}

KOVAResult HXMXmlDocWriter::SetProductInfo(const QELUnicodeString& productName,
                                           const QELUnicodeString& productSourceFilePath) {
    _productName = productName;
    _productSourceFilePath = productSourceFilePath;
    // The flag, not the strings, decides whether the block is written: empty strings still give
    // the block, with empty values. It stays set for later Initialize calls too.
    _productInfoSet = true;
    return KOVA_S_OK;
}

KOVAResult HXMXmlDocWriter::SetReferenceInfo(const QELUnicodeString& referenceName,
                                             const QELUnicodeString& referenceStorageName,
                                             const QELUnicodeString& referenceType,
                                             unsigned int referenceUniqueID) {
    // Stored as given and read by AddHeader only when `_referenceInfoSet` is true, so the five
    // members are set together.
    _referenceName = referenceName;
    _referenceStorageName = referenceStorageName;
    _referenceType = referenceType;
    _referenceUniqueID = referenceUniqueID;
    _referenceInfoSet = true;
    return KOVA_S_OK;
}

KOVAResult HXMXmlDocWriter::AddRootAttributes(QELIDOMElement_var& /*root*/) {
    // The root carries no attributes; this is the place should it ever need any.
    return KOVA_S_OK;
}

// Turns a refused header element into the diagnosis. An empty `element` can only be the version
// tag, since the other names AddHeader passes are literals; that case gets advice on
// SetDocumentInfo instead of a message about "<>".
void HXMXmlDocWriter::NoteHeaderFailure(const QELUnicodeString& element) {
    if (_diagnosis.IsFailure()) return;  // the first failure is the one to mend
    std::string message = "Initialize: the Header block is incomplete: ";
    if (element.IsEmpty()) {
        message += "the document information names no version element (give SetDocumentInfo a record "
                   "that names it, before Initialize)";
    } else {
        message += "the DOM refused <" + element.Str() + "> or its text";
    }
    _diagnosis = HXMXmlDiagnosis(HXMXmlDiagnosis::Kind::HeaderIncomplete, std::move(message));
}

// Fills the header in a fixed order: version, Generator, Created, then the optional product and
// reference blocks. Without the Header element itself there is nothing to add to, so that failure
// alone returns at once.
KOVAResult HXMXmlDocWriter::AddHeader(QELIDOMElement_var& root) {
    QELIDOMElement_var header;
    KOVAResult result = AddNode(root, QELUnicodeString("Header"), header);
    if (!result.IsSuccess()) {
        NoteHeaderFailure(QELUnicodeString("Header"));
        return result;
    }

    // Each step adds even after an earlier one failed; `&=` keeps the first
    // failure for the caller.
    const auto addValue = [this](QELIDOMElement_var& parent, const QELUnicodeString& name,
                                 const QELUnicodeString& text) {
        QELIDOMElement_var valueElement;
        const KOVAResult added = AddValueNode(parent, name, text, valueElement);
        if (!added.IsSuccess()) NoteHeaderFailure(name);
        return added;
    };
    // Unlike addValue it hands the new element back, because the caller goes on to add values
    // inside it.
    const auto addContainer = [this](QELIDOMElement_var& parent, const char* name,
                                     QELIDOMElement_var& element) {
        const KOVAResult added = AddNode(parent, QELUnicodeString(name), element);
        if (!added.IsSuccess()) NoteHeaderFailure(QELUnicodeString(name));
        return added;
    };

    // The version element has to be Header's first child: its tag comes from the document
    // information, so ReadHeaderBlock finds it by position and not by name. With the record of
    // BuildXMLMProcInfoFromString it is <BridgeonVersion>.
    result &= addValue(header, _documentInfo.GetGeneratorVersionTagName(),
                       _documentInfo.GetGeneratorVersionString());
    result &= addValue(header, QELUnicodeString("Generator"), _documentInfo.GetGeneratorName());

    QELUnicodeString date;
    (void)HXMXmlDocumentInfo::GetDate(date);
    result &= addValue(header, QELUnicodeString("Created"), date);

    // A container is added whenever it was asked for; its values only while
    // every step so far has succeeded.
    if (_productInfoSet) {
        QELIDOMElement_var product;
        result &= addContainer(header, "ProductStrutureInfo", product);
        // `result` covers the whole header so far, not just this container: if Created was
        // refused, the block is still there but stays empty.
        if (result.IsSuccess()) {
            result &= addValue(product, QELUnicodeString("ProductName"), _productName);
            result &= addValue(product, QELUnicodeString("ProductSourceFilePath"), _productSourceFilePath);
        }
    }

    if (_referenceInfoSet) {
        QELIDOMElement_var reference;
        result &= addContainer(header, "PartReferenceInfo", reference);
        // A failure inside the product block counts here as well and leaves this container without
        // values.
        if (result.IsSuccess()) {
            result &= addValue(reference, QELUnicodeString("ReferenceName"), _referenceName);
            result &= addValue(reference, QELUnicodeString("ReferenceStorageName"), _referenceStorageName);
            result &= addValue(reference, QELUnicodeString("ReferenceType"), _referenceType);
            result &= addValue(reference, QELUnicodeString("ReferenceUniqueID"),
                               HXMXmlGeneratorA::AsString(static_cast<int>(_referenceUniqueID)));
        }
    }
    return result;
}
