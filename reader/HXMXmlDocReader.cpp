#include "HXMXmlDocReader.h"

#include "HXMXmlRestoratorA.h"
#include "KOVALocalNumericLocaleOverride.h"
#include "QELListValQELUnicodeString.h"
#include "QELXMLDOMService.h"

#include <string>
#include <string_view>
#include <utility>

namespace {

using Kind = HXMXmlDiagnosis::Kind;

// Maps the builder's error kinds to the reader's own. Several change name on the way: InvalidPath
// becomes InvalidArgument, the kind Initialize also gives for a path that is too short.
Kind DiagnosisKind(QELIXMLDOMDocumentBuilder::ErrorKind kind) noexcept {
    using Error = QELIXMLDOMDocumentBuilder::ErrorKind;
    switch (kind) {
    case Error::None: return Kind::None;
    case Error::InvalidPath: return Kind::InvalidArgument;
    case Error::FileNotFound: return Kind::FileNotFound;
    case Error::PermissionDenied: return Kind::PermissionDenied;
    case Error::CannotOpen: return Kind::CannotOpen;
    case Error::IsFolder: return Kind::IsFolder;
    case Error::NotRegularFile: return Kind::NotRegularFile;
    case Error::CannotRead: return Kind::CannotRead;
    case Error::OutOfMemory: return Kind::OutOfMemory;
    case Error::NotWellFormed: return Kind::NotWellFormed;
    case Error::Undecodable: return Kind::Undecodable;
    case Error::UnsupportedEncoding: return Kind::UnsupportedEncoding;
    case Error::EntityLimit: return Kind::TooLarge;
    case Error::ExternalEntity: return Kind::ExternalEntity;
    case Error::RefusedByDocumentModel: return Kind::RefusedByDom;
    }
    // Reached only by a value outside the cases above; it still counts as a failure, never as
    // None.
    return Kind::NotWellFormed;
}

// What the builder kept of its failed parse. A failure the builder did not
// record (a refused option, say) is still a failure.
HXMXmlDiagnosis ParseFailure(const QELIXMLDOMDocumentBuilder& builder) {
    Kind kind = DiagnosisKind(builder.GetLastErrorKind());
    std::string message = builder.GetLastErrorMessage().Str();
    // Kind::None means success to callers of GetDiagnosis, so it must not leave here.
    if (kind == Kind::None) kind = Kind::NotWellFormed;
    if (message.empty()) message = "The document could not be parsed";
    return HXMXmlDiagnosis(kind, std::move(message), builder.GetLastErrorLine(),
                           builder.GetLastErrorColumn());
}

// Both forms parse into locals, so that a failure never disturbs a document
// this reader already holds.
template <class ParseCall>
KOVAResult LoadInto(QELIDOMDocument_var& keptDocument, QELIDOMElement_var& keptRoot,
                    HXMXmlDiagnosis& diagnosis, ParseCall parseCall) {
    // A new builder for each load, so the error read after a failed parse belongs to this parse
    // and not to an earlier one.
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    if (builder == nullptr) {
        diagnosis = HXMXmlDiagnosis(Kind::NoBuilder, "The platform gave no document builder");
        return KOVA_E_FAIL;
    }

    QELIDOMDocument_var document;
    // A negative result and a missing document both count as a failed parse. The builder must
    // still be alive here, since the diagnosis is read from it.
    if (parseCall(*builder, document) < 0 || document == nullptr) {
        diagnosis = ParseFailure(*builder);
        return KOVA_E_FAIL;
    }
    QELIDOMElement_var root;
    document->getDocumentElement(root);
    if (root == nullptr) {
        diagnosis = HXMXmlDiagnosis(Kind::NoRootElement, "The document has no root element");
        return KOVA_E_FAIL;
    }

    // Nothing below this point can return a failure, so document and root change together. The
    // diagnosis is reset last, clearing what an earlier failed load left.
    keptDocument = std::move(document);
    keptRoot = std::move(root);
    diagnosis = HXMXmlDiagnosis();
    return KOVA_S_OK;
}

}  // namespace

HXMXmlDocReader::HXMXmlDocReader() noexcept = default;
HXMXmlDocReader::HXMXmlDocReader(const HXMXmlDocReader& other) noexcept = default;
// Member-wise: the document reference first, then the root.
HXMXmlDocReader& HXMXmlDocReader::operator=(const HXMXmlDocReader& other) noexcept = default;
// Members go in reverse order: the root is released before the document.
HXMXmlDocReader::~HXMXmlDocReader() = default;

KOVAResult HXMXmlDocReader::Initialize(const QELUnicodeString& path) {
    // A path of one character such as "a" stops here, while "ab" goes on to the builder.
    if (path.GetLengthInChar() <= 1) {
        _diagnosis = HXMXmlDiagnosis(Kind::InvalidArgument,
                                     "The path \"" + path.Str() + "\" is too short to name a file");
        return KOVA_E_FAIL;
    }

    QELListValQELUnicodeString optionNames;
    QELListValQELUnicodeString optionValues;
    optionNames.Append("QELDoValidation");
    optionValues.Append("false");
    // Resolver and handler stay null; a parse error is read back from the builder afterwards.
    const QELISAXEntityResolver_var entityResolver;
    const QELISAXErrorHandler_var errorHandler;
    return LoadInto(
        _document, _root, _diagnosis, [&](QELIXMLDOMDocumentBuilder& builder, QELIDOMDocument_var& document) {
            return builder.parse(path, document, optionNames, optionValues, entityResolver, errorHandler);
        });
}

KOVAResult HXMXmlDocReader::InitializeFromMemory(const char* data, std::size_t size) {
    // Null with size 5 is refused here; null with size 0 goes on to the parser, which reports the
    // empty document.
    if (data == nullptr && size != 0) {
        _diagnosis =
            HXMXmlDiagnosis(Kind::InvalidArgument, "No data was given for a document of nonzero size");
        return KOVA_E_FAIL;
    }
    return LoadInto(_document, _root, _diagnosis,
                    [&](QELIXMLDOMDocumentBuilder& builder, QELIDOMDocument_var& document) {
                        return builder.parseMemory(data, size, document);
                    });
}

HXMXmlDiagnosis HXMXmlDocReader::GetDiagnosis() const noexcept {
    return _diagnosis;
}

KOVAResult HXMXmlDocReader::Restore(HXMXmlRestoratorA& restorator) {
    KOVAResult result = KOVA_E_FAIL;
    const QELUnicodeString tagName = restorator.GetElementName();

    QELIDOMElement_var element;
    const bool found = restorator.GetNode(_root, tagName.ConvertToChar(), element);
    // The lookup reads the name up to its first NUL; no element bears a name
    // with one in it, so such a name matches nothing (the lookup still
    // comes first, so that a reader without a document raises as ever).
    if (!found || tagName.View().find('\0') != std::string_view::npos) return result;

    {
        const KOVALocalNumericLocaleOverride numericLocale;
        result = restorator.RestoreElement(element);
    }
    return result;
}
