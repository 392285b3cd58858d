// Internal: every message the XML parser reports, from one table that gives
// each its error code and its text, so that a message can never carry the
// wrong code and all of them keep one style: a sentence starting with a
// capital, no final period, names as the document writes them. The variable
// parts are numbered placeholders, {1} to {3}, filled in only when an error
// is reported.
#pragma once

#include "XmlParser.h"

#include <string>
#include <string_view>

namespace qel_detail {

enum class XmlMessage : unsigned char {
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

// The code an error with this message is reported with.
XmlErrorCode XmlMessageCode(XmlMessage message) noexcept;

// The message's text as the table writes it, placeholders included.
std::string_view XmlMessageTemplate(XmlMessage message) noexcept;

// The message's text with {1}, {2} and {3} replaced by the arguments, which
// are inserted as they are (a brace in one is not a placeholder). A
// placeholder whose argument is not given becomes nothing; an argument no
// placeholder names is left out.
std::string FormatXmlMessage(XmlMessage message, std::string_view a1 = {}, std::string_view a2 = {},
                             std::string_view a3 = {});

}  // namespace qel_detail
