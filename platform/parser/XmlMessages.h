// Internal: every message the XML parser reports, from one table that gives
// each its kind of error and its text, so that a message can never carry
// the wrong kind and all of them keep one style: a sentence starting with a
// capital, no final period, names as the document writes them. The variable
// parts are numbered placeholders, {1} to {3}, filled in only when an error
// is reported. A message is the error's code: it names the one cause, where
// the kind groups causes for callers that act on them.
#pragma once

#include <string>
#include <string_view>

namespace qel_detail {

// The kind of a parse failure. The builder turns the I/O ones into its I/O
// status and every other into its parse status.
enum class XmlErrorKind : unsigned char {
    None,
    InvalidPath,       // empty, or with an embedded NUL
    FileNotFound,      // no such file, or a folder on the way missing
    PermissionDenied,  // the system refuses this process the file
    CannotOpen,        // any other reason the system gives for not opening it
    IsFolder,          // a folder where a file was wanted
    NotRegularFile,    // a FIFO, a device
    CannotRead,        // the system failed while reading
    OutOfMemory,
    NotWellFormed,
    Undecodable,          // bytes the document's encoding cannot decode
    UnsupportedEncoding,  // an encoding neither we nor the system know
    EntityLimit,          // entity expansion beyond the budget
    ExternalEntity,       // a reference to an entity whose text is not in the document
    RefusedBySink,        // the document model refused an event
};

// True for the kinds that mean the file itself could not be read.
constexpr bool IsInputError(XmlErrorKind kind) noexcept {
    return kind == XmlErrorKind::InvalidPath || kind == XmlErrorKind::FileNotFound ||
           kind == XmlErrorKind::PermissionDenied || kind == XmlErrorKind::CannotOpen ||
           kind == XmlErrorKind::IsFolder || kind == XmlErrorKind::NotRegularFile ||
           kind == XmlErrorKind::CannotRead;
}

enum class XmlMessage : unsigned char {
    None,  // no error: the kind None and no text

    // The file and the library.
    FileNameInvalid,
    FileNameNotUtf8,
    FileNotFound,
    FilePermissionDenied,
    FileInUse,
    FileNameRefused,
    FileNameTooLong,
    FilePathNotFolder,
    FileLinkLoop,
    FileSystemError,
    FileSystemErrorNumber,
    FileIsFolder,
    FileNotRegular,
    FileReadFailed,
    ReadFailed,
    OutOfMemory,
    NotWellFormed,
    SinkRefused,

    // The encoding and the characters.
    Ucs4,
    Ebcdic,
    Utf16DeclaredOther,
    ByteOrderContradicts,
    BomSaysUtf8,
    DeclaredUtf16NotUtf16,
    EncodingUnsupported,
    EncodingDeclarationTooLate,
    CharacterNotAllowed,
    InvalidUtf8,
    InvalidUtf16,
    EndsInsideCharacter,
    ByteNotAscii,
    ByteNotWindows1252,
    CannotDecode,

    // Names, references and entities.
    ExpectedNameToken,
    ExpansionLimit,
    EntityRefersToItself,
    CharReferenceNeedsDigits,
    ExpectedCharReferenceEnd,
    CharReferenceNotAllowed,
    ExpectedReference,
    ExpectedEntityName,
    ExpectedEntityReferenceEnd,
    EntityNotDeclared,
    UnparsedEntityReferenced,
    ExternalEntityReferenced,

    // The XML declaration and what surrounds the root element.
    DocumentEmpty,
    NoRootElement,
    ExpectedDeclarationEquals,
    ExpectedDeclarationValue,
    ExpectedDeclarationQuote,
    VersionNotFirst,
    VersionNot1x,
    SpaceBeforeEncoding,
    EncodingNameInvalid,
    SpaceBeforeStandalone,
    StandaloneValue,
    XmlDeclarationNotClosed,
    TextBeforeRoot,
    TextAfterRoot,
    MarkupBeforeRoot,
    MarkupAfterRoot,

    // Elements, attributes and content.
    EntityEndsInsideElement,
    DocumentEndsInsideElement,
    EndAfterLt,
    MarkupInContent,
    CdataEndInText,
    ExpectedElementName,
    StartTagNotClosed,
    ExpectedEmptyTagEnd,
    AttributesNotSeparated,
    ExpectedAttributeName,
    AttributeTwice,
    ExpectedAttributeEquals,
    ExpectedEndTagName,
    ExpectedEndTagEnd,
    EndTagCrossesEntity,
    EndTagMismatch,
    AttributeValueNotQuoted,
    AttributeValueNotClosed,
    LtInAttributeValue,
    LtInAttributeValueEntity,
    CdataNotClosed,
    CommentNotClosed,
    DoubleHyphenInComment,
    ExpectedPiTarget,
    XmlDeclarationNotFirst,
    PiTargetReserved,
    SpaceAfterPiTarget,
    PiNotClosed,

    // The document type declaration.
    ParameterReferenceInDeclaration,
    ExpectedParameterEntityName,
    ExpectedParameterReferenceEnd,
    ParameterEntityNotDeclared,
    SpaceAfterDoctypeKeyword,
    ExpectedDoctypeName,
    SpaceBeforeExternalId,
    ExpectedDoctypeEnd,
    InternalSubsetNotClosed,
    ParameterEntityEndsSubset,
    ExpectedMarkupDeclarationInSubset,
    ExpectedMarkupDeclaration,
    ConditionalSectionInSubset,
    SpaceAfterElementKeyword,
    SpaceAfterElementName,
    ExpectedElementDeclarationEnd,
    ExpectedContentSpec,
    MixedContentNotStarred,
    ExpectedMixedSeparator,
    ExpectedMixedName,
    ExpectedContentParticle,
    ContentModelNotClosed,
    ExpectedContentSeparator,
    ContentSeparatorsMixed,
    SpaceAfterAttlistKeyword,
    AttlistNotClosed,
    SpaceBeforeAttributeDefinition,
    SpaceAfterAttributeName,
    SpaceAfterNotationType,
    ExpectedValueListStart,
    ExpectedNotationName,
    ExpectedValueListSeparator,
    ExpectedAttributeType,
    SpaceAfterAttributeType,
    SpaceAfterFixed,
    SpaceAfterEntityKeyword,
    SpaceAfterPercent,
    ExpectedEntityDeclarationName,
    SpaceAfterEntityName,
    SpaceBeforeNdata,
    UnparsedParameterEntity,
    SpaceAfterNdata,
    ExpectedEntityDeclarationEnd,
    EntityValueNotClosed,
    ParameterReferenceInEntityValue,
    ExpectedQuotedLiteral,
    LiteralNotClosed,
    PublicIdCharacter,
    ExpectedExternalId,
    SpaceAfterSystem,
    SpaceAfterPublic,
    SpaceBeforeSystemLiteral,
    SpaceAfterNotationKeyword,
    SpaceAfterNotationName,
    ExpectedNotationDeclarationEnd,

    Count  // not a message: how many there are
};

// The kind of error this message reports.
XmlErrorKind XmlMessageKind(XmlMessage message) noexcept;

// The message's text with {1}, {2} and {3} replaced by the arguments, which
// are inserted as they are (a brace in one is not a placeholder). A
// placeholder whose argument is not given becomes nothing; an argument no
// placeholder names is left out.
std::string FormatXmlMessage(XmlMessage message, std::string_view a1 = {}, std::string_view a2 = {},
                             std::string_view a3 = {});

}  // namespace qel_detail
