// Our parser against libxml2 on a table of short documents that walk the
// XML 1.0 grammar: the same verdict, and for a well-formed document the same
// canonical form. Where libxml2 strays from XML 1.0, or our parser refuses
// by its documented contract, the case is listed with its reason and our
// result is checked against what XML 1.0 asks instead; the listed
// difference must also be one the shared predicate explains, so that the
// differential fuzz target skips it too.
#include "XmlDifferential.h"

#include "EncodedXml.h"
#include "XmlMessagePrint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using qel_detail::XmlMessage;

namespace {

// One row of the table: a document and the verdict XML 1.0 gives on it. The expected canonical
// form is not stored, since libxml2 supplies it, or the exception list where libxml2 cannot be the
// judge.
struct Case {
    const char* name;  // a test name: letters, digits and underscores
    // A std::string and not a C string, because documents may hold zero bytes: in UTF-16 every
    // ASCII character has one. A row that writes such bytes in a plain literal has to give the
    // length as well, as in std::string("\x00\xD8", 2), or the text would end at the first zero.
    std::string document;
    // What the standard says, whatever either parser does. For a case listed in kExceptions this
    // field is not consulted; ExternalParsedEntityReference is true here and false there, because
    // our parser refuses such a document by its own contract.
    bool wellFormed;  // by XML 1.0
};

// googletest prints a parameter with this operator when a test fails; without it, it would fall
// back to dumping the bytes of the struct. It is found through the type's own namespace, so it has
// to stay in the same one as Case.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// A case whose outcome differs from libxml2's, with our expected outcome.
struct Exception {
    // Must equal the name of a Case to the letter, as the two tables are joined by strcmp alone.
    const char* name;
    // Printed with every failure of the case, so it should say which rule applies and what libxml2
    // does differently.
    const char* reason;
    // The verdict our parser must give, which also selects the field that is checked next:
    // canonical when true, code when false. The other one of the two is ignored.
    bool wellFormed;
    // Must not be null in a row with wellFormed true, as it is compared with a std::string. It is
    // written in canonical form: an empty element as a start and an end tag, defaults filled in,
    // attributes sorted by name with namespace declarations among them, and a carriage return as a
    // character reference. XmlPrefixDeclared shows the sorting: its document gives xmlns:xml
    // first, the expected text xml:lang first, since a colon sorts before the letter n.
    const char* canonical;  // when well-formed
    // The exact reason for the refusal, so that a document refused for some other fault does not
    // pass. Rows with an accepted document hold None.
    XmlMessage code;        // when not
};

// Each row stands for one case on which libxml2 cannot serve as the judge. Adding a row replaces
// the comparison with libxml2 by a fixed expectation, so the case must also be one that
// ExplainDifference accounts for as long as the two parsers differ. In
// HexCharacterReferenceWithLeadingZeros the literal is split before the A because a hexadecimal
// escape takes in every hexadecimal digit that follows, and A is one; the four bytes before it are
// U+10FFFF in UTF-8.
const Exception kExceptions[] = {
    {"Utf16OddByteCount",
     "XML 1.0 4.3.3: bytes that are not legal in the entity's encoding are a fatal error; libxml2 "
     "drops the odd byte at the end",
     false, nullptr, XmlMessage::EndsInsideCharacter},
    {"Utf16LoneSurrogateAfterRoot",
     "XML 1.0 4.3.3, as above: a high surrogate without its low one is no UTF-16; libxml2 stops "
     "decoding at the end of the root element",
     false, nullptr, XmlMessage::InvalidUtf16},
    {"Utf16DeclaredAsUtf8",
     "XML 1.0 4.3.3: an entity presented in an encoding other than the one its declaration names "
     "is a fatal error; libxml2 keeps reading UTF-16",
     false, nullptr, XmlMessage::Utf16DeclaredOther},
    {"Utf8ByteOrderMarkDeclaredLatin1",
     "XML 1.0 4.3.3, as above: the byte order mark says UTF-8; libxml2 switches to ISO-8859-1", false,
     nullptr, XmlMessage::BomSaysUtf8},
    {"Utf16BigEndianDeclaredLittleEndian",
     "XML 1.0 4.3.3, as above: the document is in UTF-16BE, its declaration names UTF-16LE; libxml2 "
     "keeps the byte order it found",
     false, nullptr, XmlMessage::ByteOrderContradicts},
    {"XmlDeclarationNoSpaceBeforeStandalone",
     "XML 1.0 2.8, [32]: white space is required before standalone; libxml2 does without after an "
     "encoding declaration",
     false, nullptr, XmlMessage::SpaceBeforeStandalone},
    {"XmlDeclarationVersionWithoutDigits",
     "XML 1.0 2.8, [26]: VersionNum is '1.' followed by digits; libxml2 accepts \"1.\"", false, nullptr,
     XmlMessage::VersionNot1x},
    {"DoctypeWithoutSpace",
     "XML 1.0 2.8, [28]: white space is required between <!DOCTYPE and the name; libxml2 accepts "
     "the name straight after",
     false, nullptr, XmlMessage::SpaceAfterDoctypeKeyword},
    {"Utf16DoctypeWithoutSpace", "XML 1.0 2.8, [28]: as above, in a UTF-16 document", false, nullptr,
     XmlMessage::SpaceAfterDoctypeKeyword},
    {"SubsetAfterClosedDoctype",
     "XML 1.0 2.8, [28]: the internal subset belongs inside the declaration; libxml2 also reads one "
     "after the declaration's >",
     false, nullptr, XmlMessage::TextBeforeRoot},
    {"UnparsedEntityWithoutNotationName",
     "XML 1.0 4.2.2, [76]: NDATA is followed by white space and the notation's name; libxml2 accepts "
     "the declaration's end instead",
     false, nullptr, XmlMessage::ExpectedNotationName},
    {"AttlistAfterUnreadParameterEntity",
     "XML 1.0 5.1: after a reference to a parameter entity it does not read, a non-validating "
     "processor must not process attribute-list declarations (standalone is not yes); libxml2 "
     "applies the default",
     true, "<a></a>", XmlMessage::None},
    {"EntityAfterUnreadParameterEntity",
     "XML 1.0 5.1, as above, for an entity declaration: the reference finds no processed "
     "declaration and, the DTD holding a parameter entity reference, is left out (4.1)",
     true, "<a></a>", XmlMessage::None},
    {"SystemIdentifierNotAUri",
     "XML 1.0 4.2.2: a system literal may hold any character, escaping is the processor's task; "
     "libxml2 drops the declaration, and the standalone document's reference then finds none",
     true, "<a></a>", XmlMessage::None},
    {"UndeclaredParameterEntity",
     "XML 1.0 4.1, Entity Declared: an internal subset holding a parameter entity reference is "
     "exempt, the undeclared reference included; libxml2 makes it fatal when it is the first one",
     true, "<a></a>", XmlMessage::None},
    {"UndeclaredEntityInsideEntity",
     "XML 1.0 4.1, as above: the exemption covers a reference in an entity's text; libxml2 makes it "
     "fatal there",
     true, "<a>[]</a>", XmlMessage::None},
    {"SameParameterEntityTwice",
     "XML 1.0 2.8: a parameter entity may be referenced between declarations any number of times; "
     "libxml2 2.9 stops with an internal error at a second reference right after the first",
     true, "<a d=\"x\"></a>", XmlMessage::None},
    {"SameParameterEntityAroundABlankOne",
     "XML 1.0 2.8, [28a]: as above, with a reference to an entity of white space alone between; "
     "libxml2 stops the same way",
     true, "<a d=\"x\"></a>", XmlMessage::None},
    {"SameParameterEntityAfterAnUndeclaredOne",
     "XML 1.0 2.8 and 4.1: as above, with a reference to an undeclared parameter entity between, a "
     "validity matter only once the subset references parameter entities; libxml2 stops the same way",
     true, "<a d=\"x\"></a>", XmlMessage::None},
    {"SystemIdentifierWithFragment",
     "XML 1.0 4.2.2: a fragment identifier in a system identifier is an error, whose handling is "
     "left to the processor; ours goes on, as it never reads the entity, libxml2 stops",
     true, "<a></a>", XmlMessage::None},
    {"ExternalParsedEntityReference",
     "our parser never reads an external entity and refuses a reference to one; libxml2 leaves it "
     "out, which XML 1.0 4.4.3 allows a non-validating processor",
     false, nullptr, XmlMessage::ExternalEntityReferenced},
    {"CarriageReturnReferenceInEntity",
     "XML 1.0 4.5 and 2.11: the &#13; is replaced when the literal is read, so the replacement text "
     "holds a carriage return that no line-end handling touches; libxml2 turns it into a line feed",
     true, "<a>x&#13;y</a>", XmlMessage::None},
    {"CarriageReturnLineFeedReferencesInEntityAttribute",
     "XML 1.0 4.5 and 3.3.3: the &#13;&#10; of the literal is a carriage return and a line feed of "
     "the replacement text, two white-space characters and so two spaces of the value; libxml2 makes "
     "the pair one line feed first",
     true, "<a><b c=\"x  y\"></b></a>", XmlMessage::None},
    {"HexCharacterReferenceWithLeadingZeros",
     "XML 1.0 4.1, [66]: a hexadecimal character reference may have any number of digits, leading "
     "zeros included; libxml2 refuses some after ten digits",
     true,
     "<a>\xF4\x8F\xBF\xBF"
     "A</a>",
     XmlMessage::None},
    {"NulAfterRoot",
     "XML 1.0 2.2: U+0000 is not a character of XML, wherever it stands; libxml2 ends the document "
     "at it",
     false, nullptr, XmlMessage::CharacterNotAllowed},
    {"EmptyPrefixedNamespaceDeclaration",
     "XML 1.0 3.1: xmlns:p=\"\" is an ordinary attribute; libxml2 rejects it under Namespaces in XML "
     "and leaves it out of its tree",
     true, "<a xmlns:p=\"urn:p\"><b xmlns:p=\"\"></b></a>", XmlMessage::None},
    {"XmlPrefixDeclared",
     "XML 1.0 2.3 and 3.1: xmlns:xml is an ordinary attribute, and Namespaces in XML allows it with "
     "its own namespace; libxml2 leaves it out of its tree",
     true, "<a xml:lang=\"en\" xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"></a>", XmlMessage::None},
    {"DuplicateHiddenByDroppedDeclaration",
     "XML 1.0 3.1, Unique Att Spec: xmlns:p appears twice; libxml2 leaves out the empty one before "
     "it looks for duplicates",
     false, nullptr, XmlMessage::AttributeTwice},
    {"NameWithColonBeforeDigit",
     "XML 1.0 2.3: a Name may hold colons anywhere and digits after the first character; libxml2 "
     "parses names as qualified names and stops at the second colon",
     true, "<a:b:1c></a:b:1c>", XmlMessage::None},
};

// Looks the name up from the start of the list, so the first row with that name wins. The pointer
// leads into the static table and stays valid for the whole run; null means the case is an
// ordinary one, on which both parsers have to agree.
const Exception* ExceptionFor(const char* name) {
    for (const auto& e : kExceptions) {
        if (std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

// Uses only the text that fits the verdict, so a caller can pass both fields of an outcome without
// asking first which one is filled in. The result serves the failure trace and is not compared.
std::string Describe(bool wellFormed, const std::string& canonical, const std::string& error) {
    return wellFormed ? "accepted: " + canonical : "refused: " + error;
}

// One attribute of each type, with spaces where normalization shows. Only the CDATA attribute c
// keeps its value as given, two inner spaces and both outer ones included. The others lose the
// outer spaces and have inner runs reduced to one: rs becomes "i1 i1", es becomes "u u". In ts the
// line break is part of the raw string; it first turns into a space, then collapses with the one
// after it, giving "t1 t2". The entity u and the notation n are declared because e, es and nt name
// them. A raw string ends at the first parenthesis followed by a double quote, so the text may not
// hold that pair.
const std::string kAllTypes = R"(<!DOCTYPE a [
<!NOTATION n SYSTEM "n">
<!ENTITY u SYSTEM "u.bin" NDATA n>
<!ATTLIST a
  c CDATA #IMPLIED
  i ID #IMPLIED
  r IDREF #IMPLIED
  rs IDREFS #IMPLIED
  e ENTITY #IMPLIED
  es ENTITIES #IMPLIED
  t NMTOKEN #IMPLIED
  ts NMTOKENS #IMPLIED
  nt NOTATION (n) #IMPLIED
  en (x|y|z) #IMPLIED>
]><a c=" c  c " i=" i1 " r="  i1" rs=" i1   i1 " e=" u " es="u  u" t=" t " ts=" t1
 t2 " nt=" n " en=" x "/>)";

// One declaration for each form of content model: a repeated choice, EMPTY, ANY, text alone with
// and without a star, mixed content with names, nested groups with occurrence signs, and blanks
// inside the parentheses. Only a, b and c occur as elements; d to h are there for the syntax of
// their declarations. The star after the group of e is required because it names elements beside
// the text; MixedContentWithoutStar is the same form without it and must be refused.
const std::string kContentModels = R"(<!DOCTYPE a [
<!ELEMENT a (b|c)*>
<!ELEMENT b EMPTY>
<!ELEMENT c ANY>
<!ELEMENT d (#PCDATA)>
<!ELEMENT e (#PCDATA|b|c)*>
<!ELEMENT f (b,(c|d)+,e?)>
<!ELEMENT g ( b , c ) >
<!ELEMENT h (#PCDATA)*>
]><a><b/><c>x</c></a>)";

// Defaults that every element of a document takes, the document holding
// no entity at all: as much attribute text as the input, or more.
std::string OnManyElements(const std::string& attlist, int count) {
    // The argument is the part of the declaration after the element name, so one call can declare
    // several attributes. Each element adds only 5 bytes of input, its line feed included. With a
    // default of 100 characters and 20000 elements, that makes 100000 bytes of elements against
    // 2000000 bytes of attribute values, all of them from the one declaration.
    std::string xml = "<!DOCTYPE a [<!ATTLIST p " + attlist + ">]>\n<a>\n";
    for (int i = 0; i < count; ++i) xml += "<p/>\n";
    return xml + "</a>";
}

// Builds the whole table anew at each call. It copies kAllTypes and kContentModels, which are
// themselves built at program start, so it must not run before them. Many rows come in pairs that
// differ in one point. LtEntityInAttribute has an entity whose replacement text is a bare
// less-than sign, not allowed in a value; in EscapedLtEntityInAttribute the first reference yields
// only an ampersand, so the replacement text is itself a character reference and is allowed.
// Likewise, a default may use an entity declared before it, but not one declared later.
std::vector<Case> Cases() {
    // Names must be unique, since each becomes a test name. Utf16 takes true for big-endian and
    // puts a byte order mark first; substr(2) drops that mark, either to join a second piece to a
    // document or to leave the declaration and the first bytes as the only signs of the encoding.
    // Some literals are split after an escape, as in MiddleDotInName, because the letter b after
    // it would be read as another hexadecimal digit. The end mark of a CDATA section is forbidden
    // in text when it stands within one entity, yet allowed when an entity's end falls inside it.
    return {
        // The prolog and the XML declaration.
        {"XmlDeclarationFull", "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><a/>", true},
        {"XmlDeclarationLaterMinorVersion", "<?xml version=\"1.9\"?><a/>", true},
        {"XmlDeclarationMajorVersion2", "<?xml version=\"2.0\"?><a/>", false},
        {"XmlDeclarationVersionWithoutDigits", "<?xml version=\"1.\"?><a/>", false},
        {"XmlDeclarationNotFirst", " <?xml version=\"1.0\"?><a/>", false},
        {"XmlDeclarationWithoutVersion", "<?xml encoding=\"UTF-8\"?><a/>", false},
        {"XmlDeclarationOutOfOrder", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>",
         false},
        {"XmlDeclarationBadStandalone", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", false},
        {"XmlDeclarationNoSpaceBetween", "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>", false},
        {"XmlDeclarationUpperCase", "<?XML version=\"1.0\"?><a/>", false},
        {"XmlDeclarationNoSpaceBeforeStandalone",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"standalone=\"yes\"?><a/>", false},
        {"PiTargetStartingWithXml", "<?xml-stylesheet href=\"s.css\"?><a/>", true},
        {"EmptyDocument", "", false},
        {"OnlyProlog", "<?xml version=\"1.0\"?><!-- c -->", false},

        // Encodings.
        {"Utf8ByteOrderMark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", true},
        {"Utf16LittleEndian",
         Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"\u00E9\">\u20AC</a>", false), true},
        {"Utf16BigEndianNoDeclaration", Utf16(u"<a>\u00E9\U0001F600</a>", true), true},
        {"Utf16OddByteCount", Utf16(u"<a/>", false) + "\x20", false},
        {"Utf16LoneSurrogate",
         Utf16(u"<a>", false) + std::string("\x00\xD8", 2) + Utf16(u"</a>", false).substr(2), false},
        {"Utf16LoneSurrogateAfterRoot", Utf16(u"<a/>", false) + std::string("\x00\xD8\x41\x00", 4), false},
        {"Utf16DeclaredAsUtf8", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", false), false},
        {"Latin1Declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xFF\x85\xA0</a>",
         true},
        {"Utf8ByteOrderMarkDeclaredLatin1",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>", false},
        {"UsAsciiDeclaredHighByte", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>", false},
        {"Utf16DoctypeWithoutSpace", Utf16(u"<!DOCTYPEa><a/>", false), false},
        {"Utf16LittleEndianDeclaredWithoutHyphen",
         Utf16(u"<?xml version=\"1.0\" encoding=\"UTF16LE\"?><a>\u00E9</a>", false).substr(2), true},
        {"Utf16BigEndianDeclaredWithoutHyphen",
         Utf16(u"<?xml version=\"1.0\" encoding=\"utf16be\"?><a>\u00E9</a>", true).substr(2), true},
        {"Utf16BigEndianDeclaredLittleEndian",
         Utf16(u"<?xml version=\"1.0\" encoding=\"UTF16LE\"?><a/>", true).substr(2), false},
        {"Utf16DeclaredInEightBits", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false},
        {"EncodingNameStartsWithDigit", "<?xml version=\"1.0\" encoding=\"8859-1\"?><a/>", false},
        {"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"x-no-such-charset\"?><a/>", false},
        {"InvalidUtf8", "<a>\xC3\x28</a>", false},
        {"TruncatedUtf8AfterRoot", "<a/>\xE2\x82", false},
        {"SurrogateInUtf8", "<a>\xED\xA0\x80</a>", false},
        {"NonCharacterFFFE", "<a>\xEF\xBF\xBE</a>", false},

        // The DOCTYPE and its internal subset.
        {"DoctypeSystem", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", true},
        {"DoctypePublic", "<!DOCTYPE a PUBLIC \"-//K//DTD A 1.0//EN\" 'a.dtd' [ ]><a/>", true},
        {"DoctypePublicBadCharacter", "<!DOCTYPE a PUBLIC \"{x}\" \"a.dtd\"><a/>", false},
        {"DoctypePublicWithoutSystem", "<!DOCTYPE a PUBLIC \"-//K//EN\"><a/>", false},
        {"DoctypeWithoutSpace", "<!DOCTYPEa><a/>", false},
        {"SubsetAfterClosedDoctype", "<!DOCTYPE a>[<!ENTITY e \"x\">]><a>&e;</a>", false},
        {"DoctypeAfterRoot", "<a/><!DOCTYPE a>", false},
        {"UnterminatedSubset", "<!DOCTYPE a [<!ELEMENT a ANY><a/>", false},
        {"JunkInSubset", "<!DOCTYPE a [ junk ]><a/>", false},
        {"ContentModels", kContentModels, true},
        {"MixedContentWithoutStar", "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>", false},
        {"MixedSeparators", "<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>", false},
        {"ElementDeclarationWithoutContent", "<!DOCTYPE a [<!ELEMENT a>]><a/>", false},
        {"ConditionalSectionInInternalSubset", "<!DOCTYPE a [<![INCLUDE[<!ELEMENT a ANY>]]>]><a/>", false},
        {"NotationDeclarations",
         "<!DOCTYPE a [<!NOTATION n1 SYSTEM \"s\"><!NOTATION n2 PUBLIC \"p\"><!NOTATION n3 PUBLIC \"p\" "
         "\"s\">]><a/>",
         true},
        {"NotationWithoutId", "<!DOCTYPE a [<!NOTATION n>]><a/>", false},
        {"CommentsAndPisInSubset", "<!DOCTYPE a [<!-- c --><?pi in dtd?><!ELEMENT a ANY>]><a/>", true},

        // Attribute-list declarations: every type, every default.
        {"AttributeTypesNormalize", kAllTypes, true},
        {"AttributeDefaults",
         "<!DOCTYPE a [<!ATTLIST a d CDATA \"dv\" f CDATA #FIXED \"fv\" r CDATA #REQUIRED i CDATA "
         "#IMPLIED>]><a r=\"1\"/>",
         true},
        {"GivenValueOverridesDefault", "<!DOCTYPE a [<!ATTLIST a d CDATA \"dv\">]><a d=\"mine\"/>", true},
        {"RequiredMissingIsOnlyInvalid", "<!DOCTYPE a [<!ATTLIST a r CDATA #REQUIRED>]><a/>", true},
        {"DefaultNormalizedByType",
         "<!DOCTYPE a [<!ATTLIST a t NMTOKENS \"  x   y \" c CDATA \" p&#9;q \">]><a/>", true},
        {"DefaultWithEntity", "<!DOCTYPE a [<!ENTITY e \"ev\"><!ATTLIST a d CDATA \"[&e;]\">]><a/>", true},
        {"DefaultWithEntityDeclaredLater", "<!DOCTYPE a [<!ATTLIST a d CDATA \"&e;\"><!ENTITY e \"x\">]><a/>",
         false},
        {"FirstAttributeDeclarationBinds",
         "<!DOCTYPE a [<!ATTLIST a d CDATA \"1\"><!ATTLIST a d CDATA \"2\" e CDATA \"3\">]><a/>", true},
        {"EnumerationDefault", "<!DOCTYPE a [<!ATTLIST a en (x|y) \"y\">]><a/>", true},
        {"DefaultsOnlyForTheirElement",
         "<!DOCTYPE a [<!ATTLIST b d CDATA \"x\">]><a><b/><b d=\"y\"/><c/></a>", true},
        {"AttlistBadType", "<!DOCTYPE a [<!ATTLIST a x STRING #IMPLIED>]><a/>", false},
        {"AttlistDefaultWithLt", "<!DOCTYPE a [<!ATTLIST a d CDATA \"<\">]><a/>", false},
        {"UndeclaredAttributeIsCdata", "<!DOCTYPE a [<!ATTLIST a t NMTOKEN #IMPLIED>]><a u=\" x  y \"/>",
         true},
        {"TabReferenceSurvivesTokenNormalization",
         "<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED>]><a t=\" &#32;x&#32;&#32;y&#9;z \"/>", true},
        {"EntitySpacesInTokenAttribute",
         "<!DOCTYPE a [<!ENTITY sp \"  x  y  \"><!ATTLIST a t NMTOKENS #IMPLIED>]><a t=\"&sp;\"/>", true},
        {"NamespaceDeclarationDefault",
         "<!DOCTYPE a [<!ATTLIST a xmlns CDATA #FIXED \"urn:a\" xmlns:p CDATA \"urn:p\">]><a/>", true},
        {"LongDefaultOnManyElements", OnManyElements("d CDATA \"" + std::string(100, 'v') + "\"", 20000),
         true},
        {"FixedNamespaceAndClassOnManyElements",
         OnManyElements("xmlns CDATA #FIXED \"http://www.example.org/2026/schemas/document\" class CDATA "
                        "\"- topic/p task/p custom/p \"",
                        60000),
         true},
        {"DefaultAfterParameterEntity",
         "<!DOCTYPE a [<!ENTITY % p \"<!ATTLIST a d CDATA 'from-pe'>\"> %p;]><a/>", true},
        {"AttlistAfterUnreadParameterEntity",
         "<!DOCTYPE a [<!ENTITY % ext SYSTEM \"ext.dtd\"> %ext; <!ATTLIST a d CDATA \"later\">]><a/>", true},
        {"SystemIdentifierNotAUri",
         "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a [<!ENTITY % ext SYSTEM \"e>xt.dtd\"> "
         "%ext;]><a/>",
         true},
        {"AttlistAfterUnreadParameterEntityStandalone",
         "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a [<!ENTITY % ext SYSTEM \"ext.dtd\"> %ext; "
         "<!ATTLIST a d CDATA \"later\">]><a/>",
         true},

        // Entity declarations and references.
        {"EntityInContent", "<!DOCTYPE a [<!ENTITY e \"text\">]><a>[&e;]</a>", true},
        {"EntityWithMarkup", "<!DOCTYPE a [<!ENTITY e \"<b c='1'>x</b>y<?p d?>\">]><a>&e;&e;</a>", true},
        {"NestedEntities", "<!DOCTYPE a [<!ENTITY e1 \"[&e2;]\"><!ENTITY e2 \"two\">]><a>&e1;</a>", true},
        {"CharacterReferencesMakeMarkup", "<!DOCTYPE a [<!ENTITY e \"&#60;b/&#62;\">]><a>&e;</a>", true},
        {"DoubleEscapedAmpersand", "<!DOCTYPE a [<!ENTITY e \"&#38;#60;\">]><a>&e;</a>", true},
        {"EntityValueKeepsGeneralReference",
         "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY e '&#38;amp;'>\">%p;]><a>&e;</a>", true},
        {"CdataEndInEntityText", "<!DOCTYPE a [<!ENTITY e \"x]]&#62;y\">]><a>&e;</a>", false},
        {"CdataEndAcrossEntityBoundary", "<!DOCTYPE a [<!ENTITY e \"x]]\">]><a>&e;></a>", true},
        {"UnbalancedEntity", "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a>&e;</b></a>", false},
        {"UndeclaredEntity", "<a>&e;</a>", false},
        {"UndeclaredEntityWithExternalSubset", "<!DOCTYPE a SYSTEM \"a.dtd\"><a>&e;</a>", true},
        {"UndeclaredEntityStandalone",
         "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a>&e;</a>", false},
        {"UndeclaredEntityInsideEntity",
         "<!DOCTYPE a [<!ENTITY % p \"\"> %p; <!ENTITY g \"[&u;]\">]><a>&g;</a>", true},
        {"UndeclaredEntityAfterParameterEntityReference", "<!DOCTYPE a [<!ENTITY % p \"\"> %p;]><a>&e;</a>",
         true},
        {"SystemIdentifierWithFragment", "<!DOCTYPE a [<!ENTITY e SYSTEM \"e.xml#f\">]><a/>", true},
        {"ExternalParsedEntityReference", "<!DOCTYPE a [<!ENTITY e SYSTEM \"e.xml\">]><a>&e;</a>", true},
        {"UnparsedEntityReference",
         "<!DOCTYPE a [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u\" NDATA n>]><a>&u;</a>", false},
        {"UnparsedEntityWithoutNotationName", "<!DOCTYPE a [<!ENTITY u SYSTEM \"u\" NDATA >]><a/>", false},
        {"ExternalEntityInAttribute", "<!DOCTYPE a [<!ENTITY e SYSTEM \"e.xml\">]><a b=\"&e;\"/>", false},
        {"LtEntityInAttribute", "<!DOCTYPE a [<!ENTITY e \"&#60;\">]><a b=\"&e;\"/>", false},
        {"EscapedLtEntityInAttribute", "<!DOCTYPE a [<!ENTITY e \"&#38;#60;\">]><a b=\"&e;\"/>", true},
        {"RecursiveEntity", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", false},
        {"IndirectlyRecursiveEntity", "<!DOCTYPE a [<!ENTITY e1 \"&e2;\"><!ENTITY e2 \"&e1;\">]><a>&e1;</a>",
         false},
        {"PredefinedEntities", "<a>&lt;&gt;&amp;&apos;&quot;</a>", true},
        {"PredefinedEntitiesRedeclared",
         "<!DOCTYPE a [<!ENTITY lt \"&#38;#60;\"><!ENTITY amp \"&#38;#38;\"><!ENTITY gt \">\">]>"
         "<a>&lt;&amp;&gt;</a>",
         true},
        {"EntityNameWithColonAndAccent", "<!DOCTYPE a [<!ENTITY \xC3\xA9:x \"v\">]><a>&\xC3\xA9:x;</a>",
         true},
        {"FirstEntityDeclarationBinds", "<!DOCTYPE a [<!ENTITY e \"1\"><!ENTITY e \"2\">]><a>&e;</a>", true},
        {"ParameterEntityMakesDeclaration",
         "<!DOCTYPE a [<!ENTITY % decl \"<!ENTITY e 'pe-made'>\"> %decl; ]><a>&e;</a>", true},
        {"UndeclaredParameterEntity", "<!DOCTYPE a [<!ENTITY % p \"x\"> %q; ]><a/>", true},
        {"SameParameterEntityTwice", "<!DOCTYPE a [<!ENTITY % p \"<!ATTLIST a d CDATA 'x'>\"> %p; %p;]><a/>",
         true},
        {"SameParameterEntityAfterAnUndeclaredOne",
         "<!DOCTYPE a [<!ENTITY % p \"<!ATTLIST a d CDATA 'x'>\"> %p; %q; %p;]><a/>", true},
        {"SameParameterEntityAroundABlankOne",
         "<!DOCTYPE a [<!ENTITY % p \"<!ATTLIST a d CDATA 'x'>\"><!ENTITY % b \" \"> %p; %b; %p;]><a/>",
         true},
        {"EntityAfterUnreadParameterEntity",
         "<!DOCTYPE a [<!ENTITY % ext SYSTEM \"ext.dtd\"> %ext; <!ENTITY e \"later\">]><a>&e;</a>", true},
        {"ParameterEntityInsideDeclaration",
         "<!DOCTYPE a [<!ENTITY % t \"CDATA\"><!ATTLIST a x %t; #IMPLIED>]><a/>", false},
        {"ParameterEntityInEntityValue", "<!DOCTYPE a [<!ENTITY % p \"x\"><!ENTITY e \"%p;\">]><a/>", false},
        {"CarriageReturnReferenceInEntity", "<!DOCTYPE a [<!ENTITY e \"x&#13;y\">]><a>&e;</a>", true},
        {"CarriageReturnReferenceInEntityInAttribute", "<!DOCTYPE a [<!ENTITY e \"x&#13;y\">]><a b=\"&e;\"/>",
         true},
        {"CarriageReturnLineFeedReferencesInEntityAttribute",
         "<!DOCTYPE a [<!ENTITY m \"<b c='x&#13;&#10;y'/>\">]><a>&m;</a>", true},
        {"LineEndsInEntityValue", "<!DOCTYPE a [<!ENTITY e \"x\r\ny\rz\">]><a>&e;</a>", true},

        // Comments and processing instructions.
        {"CommentsAndPisAroundRoot", "<!--c--><?p d?><a><!--in--><?q?></a><?r  s t ?><!--e-->", true},
        {"DoubleHyphenInComment", "<a><!-- a -- b --></a>", false},
        {"CommentEndingInHyphen", "<a><!-- a ---></a>", false},
        {"PiTargetWithColon", "<a><?p:q data?></a>", true},

        // CDATA sections, character references, character data.
        {"CdataSection", "<a>x<![CDATA[<&>]]]]>y</a>", true},
        {"CdataLineEnds", "<a><![CDATA[x\r\ny\rz\r\r\nw]]></a>", true},
        {"CdataEndInText", "<a>x]]>y</a>", false},
        {"CdataOutsideRoot", "<![CDATA[x]]><a/>", false},
        {"CharacterReferences", "<a>&#65;&#x42;&#x00043;&#x1F600;&#xe9;&#0000233;</a>", true},
        {"HexCharacterReferenceWithLeadingZeros", "<a>&#x0000010FFFF;&#x000000041;</a>", true},
        {"CharacterReferenceToNul", "<a>&#0;</a>", false},
        {"CharacterReferenceToSurrogate", "<a>&#xD800;</a>", false},
        {"CharacterReferenceToFFFE", "<a>&#xFFFE;</a>", false},
        {"CharacterReferenceBeyondUnicode", "<a>&#x110000;</a>", false},
        {"CarriageReturnReferencesKept", "<a>x&#13;y&#xD;&#xA;z</a>", true},
        {"ControlCharacter", "<a>\x01</a>", false},
        {"NulAfterRoot", std::string("<a/>\n\0<b/>", 9), false},
        {"DeleteAndC1Controls", "<a>\x7F\xC2\x80\xC2\x9F</a>", true},
        {"BareAmpersand", "<a>x & y</a>", false},

        // Line ends and white space.
        {"LineEndsInContent", "<a>x\r\ny\rz\r\r\nw\n\r</a>", true},
        {"NextLineIsNoLineEnd", "<a>x\xC2\x85y\xE2\x80\xA8z</a>", true},
        {"WhitespaceAroundRoot", "\n\t <a/> \r\n", true},
        {"WhitespaceInTags", "<a\n  b = \"1\"\tc\r\n=\r'2'  ></a\n>", true},
        {"WhitespaceInElementContent", "<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b EMPTY>]><a> <b/>\n</a>",
         true},
        {"AttributeLineEndsAndTabs", "<a b=\"x\r\ny\tz\nw\rv\"/>", true},
        {"AttributeReferencesToWhitespace", "<a b=\"x&#9;y&#10;z&#13;w&#32;\"/>", true},

        // Attributes.
        {"EntityReferencesInAttribute", "<!DOCTYPE a [<!ENTITY e \"ev\">]><a b=\"x&e;y&amp;&#38;&lt;\"/>",
         true},
        {"AttributeQuotes", "<a b='\"' c=\"'\" d=\">\" e=\"]]>\"/>", true},
        {"DuplicateAttribute", "<a b=\"1\" b=\"2\"/>", false},
        {"AttributeWithoutValue", "<a b/>", false},
        {"UnquotedAttribute", "<a b=1/>", false},
        {"LtInAttribute", "<a b=\"<\"/>", false},
        {"NoSpaceBetweenAttributes", "<a b=\"1\"c=\"2\"/>", false},
        {"AttributesSortedByName", "<a z=\"1\" b=\"2\" B=\"3\" \xC3\xA9=\"4\" a-b=\"5\"/>", true},

        // Names.
        {"NamespaceDeclarationsAsAttributes",
         "<a xmlns=\"urn:a\" xmlns:p=\"urn:p\" p:x=\"1\"><p:b xmlns=\"\"><c p:y=\"2\"/></p:b></a>", true},
        {"XmlPrefixDeclared", "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"en\"/>",
         true},
        {"UndeclaredPrefixes", "<p:a q:b=\"1\"><p:c/></p:a>", true},
        {"EmptyPrefixedNamespaceDeclaration", "<a xmlns:p=\"urn:p\"><b xmlns:p=\"\"/></a>", true},
        {"DuplicateHiddenByDroppedDeclaration", "<a xmlns:p=\"u\"><b xmlns:p=\"\" xmlns:p=\"v\"/></a>",
         false},
        {"ColonsAnywhereInNames", "<a: :b=\"1\" c:d:e=\"2\"><:f/></a:>", true},
        {"NameWithColonBeforeDigit", "<a:b:1c/>", true},
        {"NonAsciiNames",
         "<\xC3\xA9l\xC3\xA9ment attr-\xC3\xB1=\"1\"><\xE4\xB8\xAD _x.y-z=\"2\"/></\xC3\xA9l\xC3\xA9ment>",
         true},
        {"MiddleDotInName",
         "<a\xC2\xB7"
         "b/>",
         true},
        {"SupplementaryNameCharacter", "<\xF0\x90\x80\x80 a=\"1\"/>", true},
        {"NameStartingWithDigit", "<1a/>", false},
        {"NameStartingWithCombiningMark",
         "<\xCC\x80"
         "a/>",
         false},

        // Element structure.
        {"MismatchedEndTag", "<a><b></a></b>", false},
        {"UnclosedRoot", "<a><b/>", false},
        {"TwoRoots", "<a/><b/>", false},
        {"TextAfterRoot", "<a/>x", false},
        {"EndTagWithAttribute", "<a></a b=\"1\">", false},
    };
}

// Holds no state of its own. Each row of the table becomes a separate test, so one failing
// document neither hides nor stops the others, and a single one can be run by its name.
class XmlDifferential : public ::testing::TestWithParam<Case> {};

// Named short ("Doc/XmlDifferential.Agrees/CASE"), so that ctest's lines
// stay within 120 columns with the longest case names.
TEST_P(XmlDifferential, Agrees) {
    const Case& c = GetParam();
    // Both parsers get the same bytes with an explicit size, so a zero byte is input like any
    // other and an empty document is simply a size of 0.
    const OurOutcome ours = ParseWithOurs(c.document.data(), c.document.size());
    const LibxmlOutcome oracle = ParseWithLibxml(c.document.data(), c.document.size());
    const std::string oursText = Describe(ours.wellFormed, ours.canonical, ours.error.message);
    const std::string oracleText = Describe(oracle.wellFormed, oracle.canonical, oracle.errorMessage);
    // Set before the first check, so that any failure below shows what both parsers made of the
    // document, even when the check itself looks at only one of them.
    SCOPED_TRACE("ours: " + oursText + "\nlibxml2: " + oracleText);
    // Stands before the branch for listed cases, so that they go through it as well. It takes our
    // outcome and the document, not libxml2's, and a failure prints the returned description.
    EXPECT_EQ(DomDisagreement(c.document.data(), c.document.size(), ours), "");

    // From here a listed case is judged by its row alone: neither the verdict in the table of
    // cases nor the canonical form from libxml2 counts. The reason joins the trace, so a failure
    // also tells why the case is special.
    if (const Exception* e = ExceptionFor(c.name)) {
        SCOPED_TRACE(e->reason);
        EXPECT_EQ(ours.wellFormed, e->wellFormed);
        if (e->wellFormed) {
            EXPECT_EQ(ours.canonical, e->canonical);
        } else {
            // Compares the code and not the wording, so messages can be rephrased freely; the text
            // is only printed for the reader. DoctypeWithoutSpace, for example, has to be refused
            // with SpaceAfterDoctypeKeyword, and a refusal for any later fault fails.
            EXPECT_EQ(ours.error.code, e->code) << ours.error.message;
        }
        // A libxml2 that has since been fixed agrees; one that has not must
        // be explained, or the fuzz target would stop at this document.
        if (!Agree(ours, oracle)) {
            // A null result means that the predicate has no explanation for the difference. A new
            // exception therefore takes two steps: a row in the list above, and a rule that
            // recognizes this kind of document.
            EXPECT_NE(ExplainDifference(c.document, ours, oracle), nullptr);
        }
        // Needed because the checks below demand that libxml2 follow the standard, which is what a
        // listed case says it does not do: it accepts DoctypeWithoutSpace, for one, where the
        // table says false.
        return;
    }
    // For an ordinary case the two parsers are each held to the table and not just to each other,
    // so an error that both share is still noticed.
    EXPECT_EQ(ours.wellFormed, c.wellFormed);
    EXPECT_EQ(oracle.wellFormed, c.wellFormed)
        << "libxml2 strays from XML 1.0: list the case as an exception";
    // A refused document has no canonical form to compare. When only one of the two parsers
    // accepts, one of the checks above has already failed, so nothing is lost by skipping this
    // one.
    if (ours.wellFormed && oracle.wellFormed) {
        EXPECT_EQ(ours.canonical, oracle.canonical);
    }
}

// The last argument names each test after its case instead of its position, so inserting a row
// does not rename the tests after it. googletest takes only letters, digits and underscores here
// and wants every name once, which is the rule for the name field of Case.
INSTANTIATE_TEST_SUITE_P(Doc, XmlDifferential, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Every listed exception names a case of the table.
TEST(XmlDifferentialTable, ExceptionsNameCases) {
    // Without this test a misspelt name in the list, or a case renamed later, would go unnoticed
    // as a row that no longer applies: ExceptionFor finds rows by name only and has no way to tell
    // that one is left over.
    const std::vector<Case> cases = Cases();
    for (const auto& e : kExceptions) {
        bool found = false;
        // Once a match is found the comparison is skipped for the remaining cases. The check after
        // the loop is an EXPECT, so one run reports every row without a case and not just the
        // first.
        for (const auto& c : cases) found = found || std::strcmp(c.name, e.name) == 0;
        EXPECT_TRUE(found) << e.name;
    }
}

}  // namespace
