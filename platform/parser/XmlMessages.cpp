/*
 * Turns an XmlMessage code into its kind of error and its readable text through one constant
 * table. The code itself is the index: XmlMessageKind and FormatXmlMessage both go through RowOf,
 * which takes the row at the enumerator's numeric value without a search. That works only while
 * the rows stand in the order of the enumeration, so two compile-time checks compare the table
 * with XmlMessage and stop the build when they drift apart. Formatting copies the row's text and
 * puts the caller's arguments in place of the numbered placeholders. Nothing here changes after
 * compilation, so calls share no mutable state and may come in any order.
 */
#include "XmlMessages.h"

#include <cstddef>
#include <iterator>

namespace qel_detail {

namespace {

// One message's entry. It holds only enumerators and a pointer to a string literal, so the whole
// table can be a compile-time constant, which the checks below depend on.
struct Row {
    XmlMessage message;  // only to check the order below
    // Several messages may share a kind: FileInUse and FileLinkLoop both give CannotOpen. Names
    // that sound alike can still differ here, as FileNameNotUtf8 is InvalidPath but
    // FileNameRefused is CannotOpen. Changing a kind changes how callers that branch on it, or
    // pass it to IsInputError, treat the failure.
    XmlErrorKind kind;
    // A NUL-terminated literal, which lives as long as the program, so views made of it never
    // dangle. It may hold {1}, {2} and {3}; the number says which argument of FormatXmlMessage
    // goes there, and that order is a contract with the code that reports the message.
    const char* text;
};

using M = XmlMessage;
using C = XmlErrorKind;
// A short name for the kind that breaches of XML's own rules share, which keeps their rows narrow
// and lets rows with another kind, such as ExpansionLimit with EntityLimit, stand out.
constexpr C kSyntax = C::NotWellFormed;

// Indexed by the value of XmlMessage: None is 0, FileNameInvalid 1, FileNameNotUtf8 2, and so on.
// A new message therefore needs its enumerator and its row at the same place in both lists. Row 0
// gives None an empty text and the kind None, so looking up "no error" needs no special case.
constexpr Row kRows[] = {
    {M::None, C::None, ""},

    {M::FileNameInvalid, C::InvalidPath, "The file name is empty or invalid"},
    {M::FileNameNotUtf8, C::InvalidPath, "The file {1} cannot be read: the name is not valid UTF-8"},
    {M::FileNotFound, C::FileNotFound, "The file {1} cannot be read: no such file"},
    {M::FilePermissionDenied, C::PermissionDenied, "The file {1} cannot be read: permission denied"},
    {M::FileInUse, C::CannotOpen, "The file {1} cannot be read: the file is in use"},
    {M::FileNameRefused, C::CannotOpen, "The file {1} cannot be read: the name is not valid"},
    {M::FileNameTooLong, C::CannotOpen, "The file {1} cannot be read: the name is too long"},
    {M::FilePathNotFolder, C::CannotOpen, "The file {1} cannot be read: a folder on the way is not a folder"},
    {M::FileLinkLoop, C::CannotOpen, "The file {1} cannot be read: too many symbolic links"},
    {M::FileSystemError, C::CannotOpen, "The file {1} cannot be read: {2}"},
    {M::FileSystemErrorNumber, C::CannotOpen, "The file {1} cannot be read: system error {2}"},
    {M::FileIsFolder, C::IsFolder, "The file {1} cannot be read: is a folder"},
    {M::FileNotRegular, C::NotRegularFile, "The file {1} cannot be read: not a regular file"},
    {M::FileReadFailed, C::CannotRead, "The file {1} could not be read"},
    {M::ReadFailed, C::CannotRead, "The file could not be read"},
    {M::OutOfMemory, C::OutOfMemory, "Out of memory"},
    {M::NotWellFormed, kSyntax, "The document is not well-formed"},
    {M::SinkRefused, C::RefusedBySink, "The document model refused the document"},

    {M::Ucs4, C::UnsupportedEncoding, "The document is in UCS-4, which is not supported"},
    {M::Ebcdic, C::UnsupportedEncoding, "The document is in EBCDIC, which is not supported"},
    {M::Utf16DeclaredOther, kSyntax, "The document is in UTF-16 but its declaration says {1}"},
    {M::ByteOrderContradicts, kSyntax, "The byte order of the document contradicts its declaration {1}"},
    {M::BomSaysUtf8, kSyntax, "The byte order mark says UTF-8 but the declaration says {1}"},
    {M::DeclaredUtf16NotUtf16, kSyntax, "The declaration says {1} but the document is not in UTF-16"},
    {M::EncodingUnsupported, C::UnsupportedEncoding, "The encoding {1} is not supported"},
    {M::EncodingDeclarationTooLate, C::UnsupportedEncoding,
     "The encoding declaration could not be read in time"},
    {M::CharacterNotAllowed, kSyntax, "The character {1} is not allowed in XML"},
    {M::InvalidUtf8, C::Undecodable, "The text is not valid UTF-8"},
    {M::InvalidUtf16, C::Undecodable, "The text is not valid UTF-16"},
    {M::EndsInsideCharacter, C::Undecodable, "The document ends inside a character"},
    {M::ByteNotAscii, C::Undecodable, "The byte {1} is not US-ASCII"},
    {M::ByteNotWindows1252, C::Undecodable, "The byte {1} is not a character of windows-1252"},
    {M::CannotDecode, C::Undecodable, "The text cannot be decoded as {1}"},

    {M::ExpectedNameToken, kSyntax, "Expected a name token"},
    {M::ExpansionLimit, C::EntityLimit,
     "Entity expansion produces too much text for the size of the document"},
    {M::EntityRefersToItself, kSyntax, "The entity {1} refers to itself"},
    {M::CharReferenceNeedsDigits, kSyntax, "A character reference needs digits"},
    {M::ExpectedCharReferenceEnd, kSyntax, "Expected ; at the end of the character reference"},
    {M::CharReferenceNotAllowed, kSyntax, "A character reference names a character that XML does not allow"},
    {M::ExpectedReference, kSyntax, "Expected a reference after &"},
    {M::ExpectedEntityName, kSyntax, "Expected an entity name after &"},
    {M::ExpectedEntityReferenceEnd, kSyntax, "Expected ; at the end of the entity reference"},
    {M::EntityNotDeclared, kSyntax, "The entity {1} is not declared"},
    {M::UnparsedEntityReferenced, kSyntax, "The unparsed entity {1} cannot be referenced"},
    {M::ExternalEntityReferenced, C::ExternalEntity,
     "The document refers to the external entity {1}, which is never read"},

    {M::DocumentEmpty, kSyntax, "The document is empty"},
    {M::NoRootElement, kSyntax, "The document has no root element"},
    {M::ExpectedDeclarationEquals, kSyntax, "Expected = in the XML declaration"},
    {M::ExpectedDeclarationValue, kSyntax, "Expected a quoted value in the XML declaration"},
    {M::ExpectedDeclarationQuote, kSyntax, "Expected the closing quote in the XML declaration"},
    {M::VersionNotFirst, kSyntax, "The XML declaration must give the version first"},
    {M::VersionNot1x, kSyntax, "The XML version {1} is not 1.x"},
    {M::SpaceBeforeEncoding, kSyntax, "White space is required before encoding"},
    {M::EncodingNameInvalid, kSyntax, "The encoding name {1} is not valid"},
    {M::SpaceBeforeStandalone, kSyntax, "White space is required before standalone"},
    {M::StandaloneValue, kSyntax, "The value of standalone must be yes or no"},
    {M::XmlDeclarationNotClosed, kSyntax, "The XML declaration is not closed by ?>"},
    {M::TextBeforeRoot, kSyntax, "Text is not allowed before the root element"},
    {M::TextAfterRoot, kSyntax, "Text is not allowed after the root element"},
    {M::MarkupBeforeRoot, kSyntax, "Unexpected markup before the root element"},
    {M::MarkupAfterRoot, kSyntax, "Only comments and processing instructions may follow the root element"},

    {M::EntityEndsInsideElement, kSyntax, "The entity {1} ends inside an element it started"},
    {M::DocumentEndsInsideElement, kSyntax,
     "The document ends before the element <{1}> started on line {2} is closed"},
    {M::EndAfterLt, kSyntax, "Unexpected end after <"},
    {M::MarkupInContent, kSyntax, "Only comments and CDATA sections may start with <! in content"},
    {M::CdataEndInText, kSyntax, "The sequence ]]> is not allowed in text"},
    {M::ExpectedElementName, kSyntax, "Expected an element name"},
    {M::StartTagNotClosed, kSyntax, "The start tag of <{1}> is not closed"},
    {M::ExpectedEmptyTagEnd, kSyntax, "Expected > after / in a start tag"},
    {M::AttributesNotSeparated, kSyntax, "Attributes must be separated by white space"},
    {M::ExpectedAttributeName, kSyntax, "Expected an attribute name"},
    {M::AttributeTwice, kSyntax, "The attribute {1} appears twice"},
    {M::ExpectedAttributeEquals, kSyntax, "Expected = after the attribute name"},
    {M::ExpectedEndTagName, kSyntax, "Expected an element name in the end tag"},
    {M::ExpectedEndTagEnd, kSyntax, "Expected > at the end of the end tag"},
    {M::EndTagCrossesEntity, kSyntax,
     "The end tag </{1}> in the entity {2} closes an element the entity did not start"},
    {M::EndTagMismatch, kSyntax, "The end tag </{1}> does not match the start tag <{2}> on line {3}"},
    {M::AttributeValueNotQuoted, kSyntax, "Attribute values must be quoted"},
    {M::AttributeValueNotClosed, kSyntax, "The attribute value is not closed"},
    {M::LtInAttributeValue, kSyntax, "The character < is not allowed in attribute values"},
    {M::LtInAttributeValueEntity, kSyntax, "The entity {1} is used in an attribute value and contains <"},
    {M::CdataNotClosed, kSyntax, "The CDATA section is not closed"},
    {M::CommentNotClosed, kSyntax, "The comment is not closed"},
    {M::DoubleHyphenInComment, kSyntax, "The sequence -- is not allowed in comments"},
    {M::ExpectedPiTarget, kSyntax, "Expected a processing instruction target"},
    {M::XmlDeclarationNotFirst, kSyntax,
     "The XML declaration is allowed only at the very start of the document"},
    {M::PiTargetReserved, kSyntax, "Processing instruction targets may not be named xml in any case"},
    {M::SpaceAfterPiTarget, kSyntax,
     "White space is required between the target and the data of a processing instruction"},
    {M::PiNotClosed, kSyntax, "The processing instruction is not closed"},

    {M::ParameterReferenceInDeclaration, kSyntax,
     "Parameter entity references are not allowed inside declarations of the internal subset"},
    {M::ExpectedParameterEntityName, kSyntax, "Expected a parameter entity name after %"},
    {M::ExpectedParameterReferenceEnd, kSyntax, "Expected ; at the end of the parameter entity reference"},
    {M::ParameterEntityNotDeclared, kSyntax, "The parameter entity {1} is not declared"},
    {M::SpaceAfterDoctypeKeyword, kSyntax, "White space is required after <!DOCTYPE"},
    {M::ExpectedDoctypeName, kSyntax, "Expected the name of the document type"},
    {M::SpaceBeforeExternalId, kSyntax, "White space is required before the external identifier"},
    {M::ExpectedDoctypeEnd, kSyntax, "Expected > at the end of the document type declaration"},
    {M::InternalSubsetNotClosed, kSyntax, "The internal subset is not closed by ]"},
    {M::ParameterEntityEndsSubset, kSyntax, "A parameter entity may not end the internal subset"},
    {M::ExpectedMarkupDeclarationInSubset, kSyntax, "Expected a markup declaration in the internal subset"},
    {M::ExpectedMarkupDeclaration, kSyntax, "Expected a markup declaration"},
    {M::ConditionalSectionInSubset, kSyntax, "Conditional sections are allowed only in the external subset"},
    {M::SpaceAfterElementKeyword, kSyntax, "White space is required after <!ELEMENT"},
    {M::SpaceAfterElementName, kSyntax, "White space is required after the element name"},
    {M::ExpectedElementDeclarationEnd, kSyntax, "Expected > at the end of the element declaration"},
    {M::ExpectedContentSpec, kSyntax, "Expected EMPTY, ANY or ( in the element declaration"},
    {M::MixedContentNotStarred, kSyntax, "Mixed content with element names must end with )*"},
    {M::ExpectedMixedSeparator, kSyntax, "Expected | or ) in mixed content"},
    {M::ExpectedMixedName, kSyntax, "Expected an element name in mixed content"},
    {M::ExpectedContentParticle, kSyntax, "Expected an element name or ( in the content model"},
    {M::ContentModelNotClosed, kSyntax, "The content model is not closed"},
    {M::ExpectedContentSeparator, kSyntax, "Expected |, , or ) in the content model"},
    {M::ContentSeparatorsMixed, kSyntax, "A group of the content model may not mix | and ,"},
    {M::SpaceAfterAttlistKeyword, kSyntax, "White space is required after <!ATTLIST"},
    {M::AttlistNotClosed, kSyntax, "The attribute-list declaration is not closed"},
    {M::SpaceBeforeAttributeDefinition, kSyntax, "White space is required before an attribute definition"},
    {M::SpaceAfterAttributeName, kSyntax, "White space is required after the attribute name"},
    {M::SpaceAfterNotationType, kSyntax, "White space is required after NOTATION"},
    {M::ExpectedValueListStart, kSyntax, "Expected ( to start the list of values"},
    {M::ExpectedNotationName, kSyntax, "Expected a notation name"},
    {M::ExpectedValueListSeparator, kSyntax, "Expected | or ) in the list of values"},
    {M::ExpectedAttributeType, kSyntax, "Expected the type of the attribute {1}"},
    {M::SpaceAfterAttributeType, kSyntax, "White space is required after the attribute type"},
    {M::SpaceAfterFixed, kSyntax, "White space is required after #FIXED"},
    {M::SpaceAfterEntityKeyword, kSyntax, "White space is required after <!ENTITY"},
    {M::SpaceAfterPercent, kSyntax, "White space is required after % in the entity declaration"},
    {M::ExpectedEntityDeclarationName, kSyntax, "Expected an entity name"},
    {M::SpaceAfterEntityName, kSyntax, "White space is required after the entity name"},
    {M::SpaceBeforeNdata, kSyntax, "White space is required before NDATA"},
    {M::UnparsedParameterEntity, kSyntax, "A parameter entity cannot be unparsed"},
    {M::SpaceAfterNdata, kSyntax, "White space is required after NDATA"},
    {M::ExpectedEntityDeclarationEnd, kSyntax, "Expected > at the end of the entity declaration"},
    {M::EntityValueNotClosed, kSyntax, "The entity value is not closed"},
    {M::ParameterReferenceInEntityValue, kSyntax,
     "Parameter entity references are not allowed in entity values of the internal subset"},
    {M::ExpectedQuotedLiteral, kSyntax, "Expected a quoted literal"},
    {M::LiteralNotClosed, kSyntax, "The literal is not closed"},
    {M::PublicIdCharacter, kSyntax, "The public identifier holds a character it may not hold"},
    {M::ExpectedExternalId, kSyntax, "Expected SYSTEM or PUBLIC"},
    {M::SpaceAfterSystem, kSyntax, "White space is required after SYSTEM"},
    {M::SpaceAfterPublic, kSyntax, "White space is required after PUBLIC"},
    {M::SpaceBeforeSystemLiteral, kSyntax, "White space is required before the system literal"},
    {M::SpaceAfterNotationKeyword, kSyntax, "White space is required after <!NOTATION"},
    {M::SpaceAfterNotationName, kSyntax, "White space is required after the notation name"},
    {M::ExpectedNotationDeclarationEnd, kSyntax, "Expected > at the end of the notation declaration"},
};

// Walks the table and compares each row's own message with the row's position. It is constexpr so
// that the static_assert below can run it in the compiler; it costs nothing at run time.
constexpr bool RowsInOrder() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        // The cast is needed because a scoped enumeration does not convert to a number by itself.
        // If the rows of FileNotFound (3) and FilePermissionDenied (4) were swapped, position 3
        // would hold the value 4 and the check would end here with false.
        if (static_cast<std::size_t>(kRows[i].message) != i) return false;
    }
    // Reached when every row present is in its place. This says nothing about rows left out at the
    // end, since a shortened table is still in order; the size check covers that.
    return true;
}

// Count stands last in the enumeration, so its value is the number of messages before it. Equal
// sizes alone would not notice two swapped rows, or one row doubled while another is left out;
// together with the order check below, they prove that each message finds its own row.
static_assert(std::size(kRows) == static_cast<std::size_t>(XmlMessage::Count),
              "every message has one row, and every row a message");
// Without this, a misplaced row would still compile, and RowOf would quietly return another
// message's kind and text.
static_assert(RowsInOrder(), "the rows follow the order of XmlMessage");

// The single way into the table for both public functions. The message must be a real one: Count,
// or a number cast to XmlMessage beyond it, would index past the last row, and there is no check
// for that at run time. The reference stays valid for the whole program, as the table is static.
const Row& RowOf(XmlMessage message) noexcept {
    return kRows[static_cast<std::size_t>(message)];
}

}  // namespace

// Neither allocates nor formats, so the kind can be had even when building the text might fail, as
// after OutOfMemory.
XmlErrorKind XmlMessageKind(XmlMessage message) noexcept {
    return RowOf(message).kind;
}

std::string FormatXmlMessage(XmlMessage message, std::string_view a1, std::string_view a2,
                             std::string_view a3) {
    const std::string_view text = RowOf(message).text;
    // Puts the arguments in an array so that a placeholder's digit can select one. An argument
    // left at its default is an empty view, so appending it adds nothing.
    const std::string_view arguments[] = {a1, a2, a3};
    std::string out;
    // Enough for any text that uses each placeholder at most once, so the appends below need not
    // reallocate. "The entity {1} is not declared" has 30 characters; with the argument "foo" 33
    // are reserved and 30 used, the three of {1} being replaced. A text that repeated a
    // placeholder would still come out right, as the string grows when it must.
    out.reserve(text.size() + a1.size() + a2.size() + a3.size());
    // The scan runs over the row's text and not over the output, which is why inserted arguments
    // are never searched for placeholders themselves.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes before text[i + 1] and text[i + 2] are read, so a brace near the
        // end cannot lead past the text. A placeholder that ends the text still passes: its brace
        // is at size - 3, and i + 2 is then size - 1. Adding to i, instead of subtracting from the
        // size, also avoids unsigned wrap-around for short texts.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '3' &&
            text[i + 2] == '}') {
            // The digit counts from 1 and the array from 0: '2' - '1' is 1, which selects a2. The
            // range test above keeps the index within 0 to 2.
            out += arguments[text[i + 1] - '1'];
            // Skips the digit and the closing brace; the loop's own increment passes the opening
            // one, three characters in all.
            i += 2;
        } else {
            // Anything that is not a complete {1}, {2} or {3} is copied as it stands, so a lone
            // brace or {4} would appear in the message unchanged.
            out += text[i];
        }
    }
    return out;
}

}  // namespace qel_detail
