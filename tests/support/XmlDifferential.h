// Our parser against the libxml2 oracle, for the differential test and the
// differential fuzz target alike: both parses of one document, and the one
// predicate that says when their disagreement is explained, by a fault of
// libxml2 against XML 1.0, by a documented limit of either side, or by a
// documented refusal of ours. Anything else is a fault of ours.
#pragma once

#include "CanonicalXml.h"
#include "DomCanonical.h"
#include "LibxmlCanonical.h"
#include "QELIXMLDOMDocumentBuilder.h"
#include "XmlParser.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct OurOutcome {
    bool wellFormed = false;
    std::string canonical;  // only when well-formed
    qel_detail::ParseError error;
};

inline OurOutcome ParseWithOurs(const char* data, std::size_t size) {
    OurOutcome outcome;
    CanonicalXmlSink sink;
    outcome.wellFormed = qel_detail::ParseMemory(data, size, sink, outcome.error);
    if (outcome.wellFormed) outcome.canonical = sink.Text();
    return outcome;
}

// The same document through the builder, whose parse feeds a sink of its
// own (names checked by their atoms, text gathered in the document): the
// verdict, the error and the tree must be those the parser gave any other
// sink. Empty when they are; else what differs.
inline std::string DomDisagreement(const char* data, std::size_t size, const OurOutcome& ours) {
    static const QELIXMLDOMDocumentBuilder_var builder = [] {
        QELIXMLDOMDocumentBuilder_var made;
        (void)CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, made);
        return made;
    }();
    QELIDOMDocument_var document;
    const bool wellFormed = builder->parseMemory(data, size, document) == QEL_OK;
    if (wellFormed != ours.wellFormed)
        return wellFormed ? "the DOM took a document the parser refused"
                          : "the DOM refused: " + builder->GetLastErrorMessage().Str();
    if (!wellFormed) {
        if (builder->GetLastErrorMessage().Str() != ours.error.message ||
            builder->GetLastErrorLine() != ours.error.line ||
            builder->GetLastErrorColumn() != ours.error.column)
            return "the DOM's error differs: " + builder->GetLastErrorMessage().Str() + " at " +
                   std::to_string(builder->GetLastErrorLine()) + ":" +
                   std::to_string(builder->GetLastErrorColumn());
        return {};
    }
    const std::string tree = DomCanonicalText(document);
    return tree == ours.canonical ? std::string() : "the DOM's tree differs: " + tree;
}

inline bool Agree(const OurOutcome& ours, const LibxmlOutcome& oracle) {
    return ours.wellFormed == oracle.wellFormed && (!ours.wellFormed || ours.canonical == oracle.canonical);
}

namespace xml_differential_detail {

// Every byte from 0x80 up, for find_first_of.
inline const std::string kHighBytes = [] {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    return bytes;
}();

inline bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

inline bool Contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

inline char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool Utf16ByteOrderMark(std::string_view document) {
    return StartsWith(document, "\xFF\xFE") || StartsWith(document, "\xFE\xFF");
}

// Whether the text holds a character reference to `code`, in any of its
// spellings (&#13; &#013; &#xD; &#x0d;).
inline bool HasCharacterReference(std::string_view text, unsigned long code) {
    for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && text[i] == 'x';
        if (hex) ++i;
        unsigned long value = 0;
        std::size_t digits = 0;
        // Leading zeros change no value, however many there are; twelve
        // digits after them are more than any character needs.
        for (; i < text.size() && text[i] == '0'; ++i) digits = 1;
        for (std::size_t significant = 0; i < text.size() && significant < 12; ++i, ++significant, ++digits) {
            const char c = Lower(text[i]);
            if (c >= '0' && c <= '9') value = value * (hex ? 16 : 10) + static_cast<unsigned long>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                value = value * 16 + static_cast<unsigned long>(c - 'a' + 10);
            else break;
        }
        if (digits > 0 && i < text.size() && text[i] == ';' && value == code) return true;
    }
    return false;
}

// Which bytes of a canonical form lie in attribute values. Canonical values
// are quoted with '"' and escape it, so a value runs from `="` to the next
// '"'; only start tags hold values (a processing instruction's data may
// hold `="` too).
inline std::vector<bool> ValueBytes(const std::string& canonical) {
    std::vector<bool> inValue(canonical.size(), false);
    enum class At { Text, Pi, StartTag, Value } at = At::Text;
    for (std::size_t i = 0; i < canonical.size(); ++i) {
        const char c = canonical[i];
        switch (at) {
        case At::Text:
            if (c == '<' && i + 1 < canonical.size()) {
                if (canonical[i + 1] == '?') at = At::Pi;
                else if (canonical[i + 1] != '/') at = At::StartTag;
            }
            break;
        case At::Pi:
            if (c == '>' && canonical[i - 1] == '?') at = At::Text;
            break;
        case At::StartTag:
            if (c == '>') at = At::Text;
            else if (c == '"' && canonical[i - 1] == '=') at = At::Value;
            break;
        case At::Value:
            if (c == '"') at = At::StartTag;
            else inValue[i] = true;
            break;
        }
    }
    return inValue;
}

// Whether `oracle` is `mine` with some of its white space handled again, as
// libxml2 handles that of entities' replacement text (which of them is not
// known here, so every choice is tried, each pair of positions once):
// with `values`, a tab, line feed or carriage return reference in an
// attribute value kept or made a space; with `lineEnds`, a &#13; outside
// values (or a raw carriage return, in a processing instruction's data)
// kept, made a line feed, or with the line feed after it made one, and two
// spaces of a value kept or made one (a carriage return and a line feed of
// the replacement text, which libxml2 makes one line feed before it
// normalizes the value).
inline bool SameButSomeWhiteSpace(const std::string& mine, std::string_view oracle, bool values,
                                  bool lineEnds) {
    const std::vector<bool> inValue = ValueBytes(mine);
    constexpr std::string_view cr = "&#13;";
    constexpr std::string_view lf = "&#10;";
    auto at = [](std::string_view text, std::size_t i, std::string_view what) {
        return text.compare(i, what.size(), what) == 0;
    };
    // The white-space reference of a value at `i` of mine, or empty.
    auto valueReference = [&](std::size_t i) -> std::string_view {
        if (!values || !inValue[i]) return {};
        for (const std::string_view reference : {std::string_view("&#9;"), lf, cr}) {
            if (at(mine, i, reference)) return reference;
        }
        return {};
    };
    std::vector<std::pair<std::size_t, std::size_t>> pending{{0, 0}};
    std::set<std::pair<std::size_t, std::size_t>> seen;
    while (!pending.empty()) {
        auto [i, j] = pending.back();
        pending.pop_back();
        if (!seen.insert({i, j}).second) continue;
        if (i == mine.size()) {
            if (j == oracle.size()) return true;
            continue;
        }
        if (const std::string_view reference = valueReference(i); !reference.empty()) {
            if (at(oracle, j, reference)) pending.emplace_back(i + reference.size(), j + reference.size());
            if (j < oracle.size() && oracle[j] == ' ') pending.emplace_back(i + reference.size(), j + 1);
        } else if (lineEnds && !inValue[i] && at(mine, i, cr)) {
            if (at(oracle, j, cr) || at(oracle, j, lf)) pending.emplace_back(i + cr.size(), j + cr.size());
            if (at(mine, i + cr.size(), lf) && at(oracle, j, lf))
                pending.emplace_back(i + cr.size() + lf.size(), j + lf.size());
        } else if (lineEnds && mine[i] == '\r') {
            // A processing instruction's data is written as it is.
            if (j < oracle.size() && (oracle[j] == '\r' || oracle[j] == '\n'))
                pending.emplace_back(i + 1, j + 1);
            if (i + 1 < mine.size() && mine[i + 1] == '\n' && j < oracle.size() && oracle[j] == '\n')
                pending.emplace_back(i + 2, j + 1);
        } else if (j < oracle.size() && mine[i] == oracle[j]) {
            pending.emplace_back(i + 1, j + 1);
            if (lineEnds && inValue[i] && mine[i] == ' ' && i + 1 < mine.size() && inValue[i + 1] &&
                mine[i + 1] == ' ')
                pending.emplace_back(i + 2, j + 1);
        }
    }
    return false;
}

// Where the UTF-16 code units of the document start, when it is in UTF-16:
// told by the byte order mark, or by "<?" without one.
inline bool Utf16Layout(std::string_view document, std::size_t& start, bool& littleEndian) {
    if (Utf16ByteOrderMark(document)) {
        start = 2;
        littleEndian = StartsWith(document, "\xFF\xFE");
        return true;
    }
    start = 0;
    littleEndian = StartsWith(document, std::string_view("<\0?\0", 4));
    return littleEndian || StartsWith(document, std::string_view("\0<\0?", 4));
}

// How the document's characters lie in its bytes: code units of one byte
// (after a UTF-8 byte order mark) or of two (UTF-16, in either order).
struct CodeUnits {
    std::size_t start = 0;
    std::size_t width = 1;
    bool littleEndian = false;
};

inline CodeUnits UnitsOf(std::string_view document) {
    CodeUnits units;
    if (Utf16Layout(document, units.start, units.littleEndian)) {
        units.width = 2;
    } else if (StartsWith(document, "\xEF\xBB\xBF")) {
        units.start = 3;
    }
    return units;
}

// The document's text as the rules below read it: a UTF-16 document one
// character per code unit, those beyond ASCII as '?' (only the markup
// matters here); any other its bytes after the byte order mark.
inline std::string DecodedText(std::string_view document) {
    const CodeUnits units = UnitsOf(document);
    if (units.width == 1) return std::string(document.substr(units.start));
    std::string text;
    text.reserve((document.size() - units.start) / 2);
    for (std::size_t i = units.start; i + 1 < document.size(); i += 2) {
        const unsigned char low = static_cast<unsigned char>(document[units.littleEndian ? i : i + 1]);
        const unsigned char high = static_cast<unsigned char>(document[units.littleEndian ? i + 1 : i]);
        text += high == 0 && low < 0x80 ? static_cast<char>(low) : '?';
    }
    return text;
}

// The document with `count` characters of its decoded text at `at`
// replaced by the ASCII `insert`, in the document's own encoding: every
// other byte stays as it was.
inline std::string Spliced(std::string_view document, std::size_t at, std::size_t count,
                           std::string_view insert) {
    const CodeUnits units = UnitsOf(document);
    const std::size_t from = std::min(document.size(), units.start + at * units.width);
    const std::size_t to = std::min(document.size(), units.start + (at + count) * units.width);
    std::string out(document.substr(0, from));
    for (const char c : insert) {
        if (units.width == 2 && !units.littleEndian) out += '\0';
        out += c;
        if (units.width == 2 && units.littleEndian) out += '\0';
    }
    out += document.substr(to);
    return out;
}

// The text of the XML declaration, if the decoded text opens with one, up
// to its "?>" however long its values are.
inline std::string XmlDeclaration(std::string_view text) {
    // "<?xml-stylesheet" and the like are processing instructions.
    if (!StartsWith(text, "<?xml") || text.size() < 6 ||
        (text[5] != ' ' && text[5] != '\t' && text[5] != '\r' && text[5] != '\n'))
        return std::string();
    return std::string(text.substr(0, text.find("?>")));
}

// A pseudo-attribute of the XML declaration, lower-cased; empty without it.
inline std::string PseudoAttribute(std::string_view text, std::string_view name) {
    const std::string declaration = XmlDeclaration(text);
    const std::size_t key = declaration.find(name);
    if (key == std::string::npos) return std::string();
    const std::size_t quote = declaration.find_first_of("\"'", key);
    if (quote == std::string::npos) return std::string();
    const std::size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string::npos) return std::string();
    std::string value = declaration.substr(quote + 1, close - quote - 1);
    for (char& c : value) c = Lower(c);
    return value;
}

inline bool IsAsciiName(const std::string& name) {
    return name == "us-ascii" || name == "ascii" || name == "iso646-us" || name == "ansi_x3.4-1968" ||
           name == "us" || name == "cp367" || name == "ibm367" || name == "csascii";
}

inline bool IsUtf8Name(const std::string& name) {
    return name == "utf-8" || name == "utf8";
}

inline bool IsUtf16Name(const std::string& name) {
    return name == "utf-16" || name == "utf16";
}

// UTF-16 in the byte order that the name gives, as both sides spell it.
inline bool IsOrderedUtf16Name(const std::string& name) {
    return name == "utf-16le" || name == "utf16le" || name == "utf-16be" || name == "utf16be";
}

// Whether the name is that of UTF-16 in the given byte order.
inline bool NamesByteOrder(const std::string& name, bool littleEndian) {
    return littleEndian ? name == "utf-16le" || name == "utf16le" : name == "utf-16be" || name == "utf16be";
}

// Encodings both sides decode on their own; any other goes through a
// system converter on either side, which may know it or not and may
// differ in what it maps.
inline bool CoreEncoding(const std::string& name) {
    return name.empty() || IsUtf8Name(name) || IsUtf16Name(name) || IsOrderedUtf16Name(name) ||
           name == "iso-8859-1" || name == "latin1" || name == "iso_8859-1" || name == "iso-latin-1" ||
           name == "us-ascii" || name == "ascii";
}

// Whether the document holds the character U+0000: a zero code unit in
// UTF-16, or else a NUL byte anywhere but among the first four (which
// rather tell UTF-32 without a byte order mark).
inline bool HasNulCharacter(std::string_view document) {
    std::size_t start = 0;
    bool littleEndian = false;
    if (Utf16Layout(document, start, littleEndian)) {
        for (std::size_t i = start; i + 1 < document.size(); i += 2) {
            if (document[i] == '\0' && document[i + 1] == '\0') return true;
        }
        return false;
    }
    return document.size() > 4 && document.substr(0, 4).find('\0') == std::string_view::npos &&
           document.find('\0') != std::string_view::npos;
}

// Whether a UTF-16 document holds what is no UTF-16: a surrogate out of
// its pair, or an odd byte at the end.
inline bool HasInvalidUtf16(std::string_view document) {
    std::size_t start = 0;
    bool littleEndian = false;
    if (!Utf16Layout(document, start, littleEndian)) return false;
    if ((document.size() - start) % 2 != 0) return true;
    bool pending = false;  // a high surrogate waits for its low one
    for (std::size_t i = start; i + 1 < document.size(); i += 2) {
        const unsigned first = static_cast<unsigned char>(document[i]);
        const unsigned second = static_cast<unsigned char>(document[i + 1]);
        const unsigned unit = littleEndian ? first | second << 8 : first << 8 | second;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (pending != low) return true;
        pending = high;
    }
    return pending;
}

// Whether "<!DOCTYPE" runs straight into what follows it.
inline bool DoctypeWithoutSpace(std::string_view document) {
    // Any of them: an earlier one may stand in a comment.
    for (std::size_t at = document.find("<!DOCTYPE"); at != std::string_view::npos;
         at = document.find("<!DOCTYPE", at + 1)) {
        if (at + 9 >= document.size()) return false;
        const char next = document[at + 9];
        if (next != ' ' && next != '\t' && next != '\r' && next != '\n') return true;
    }
    return false;
}

// Whether a parameter entity reference occurs: a % before a name, which
// the % of a parameter entity declaration never is.
inline std::size_t FirstParameterReference(std::string_view document) {
    for (std::size_t at = document.find('%'); at != std::string_view::npos; at = document.find('%', at + 1)) {
        if (at + 1 >= document.size()) break;
        const char next = document[at + 1];
        if (next != ' ' && next != '\t' && next != '\r' && next != '\n' && next != '"' && next != '\'')
            return at;
    }
    return std::string_view::npos;
}

inline bool HasParameterReference(std::string_view document) {
    return FirstParameterReference(document) != std::string_view::npos;
}

// Whether the parameter entity of each name the document declares stands
// for nothing but white space (an empty text, or an external entity, which
// is never read) rather than for declarations.
inline std::map<std::string_view, bool> DeclaredParameterEntities(std::string_view document) {
    std::map<std::string_view, bool> blank;
    constexpr std::string_view blanks = " \t\r\n";
    for (std::size_t at = document.find("<!ENTITY"); at != std::string_view::npos;
         at = document.find("<!ENTITY", at + 1)) {
        std::size_t i = document.find_first_not_of(blanks, at + 8);
        if (i == std::string_view::npos || document[i] != '%') continue;
        i = document.find_first_not_of(blanks, i + 1);
        if (i == std::string_view::npos) break;
        const std::size_t end = document.find_first_of(blanks, i);
        if (end == std::string_view::npos) break;
        const std::string_view name = document.substr(i, end - i);
        bool nothing = true;
        const std::size_t open = document.find_first_not_of(blanks, end);
        if (open != std::string_view::npos && (document[open] == '"' || document[open] == '\'')) {
            const std::size_t close = document.find(document[open], open + 1);
            const std::string_view value = document.substr(open + 1, close - open - 1);
            nothing = value.find_first_not_of(blanks) == std::string_view::npos;
        }
        blank.emplace(name, nothing);  // the first declaration binds
    }
    return blank;
}

// Whether one parameter entity is referenced twice with nothing between but
// white space and references to parameter entities that stand for nothing
// or for white space alone: "%p; %p;", "%p; %undeclared; %p;", "%p; %blank;
// %p;".
inline bool SameParameterReferenceTwice(std::string_view document) {
    const std::map<std::string_view, bool> declared = DeclaredParameterEntities(document);
    std::string_view previous;
    std::size_t previousEnd = std::string_view::npos;
    for (std::size_t at = document.find('%'); at != std::string_view::npos; at = document.find('%', at + 1)) {
        const std::size_t end = document.find(';', at);
        if (end == std::string_view::npos) break;
        const std::string_view name = document.substr(at + 1, end - at - 1);
        const bool adjacent =
            previousEnd != std::string_view::npos && document.find_first_not_of(" \t\r\n", previousEnd) == at;
        if (adjacent && !name.empty() && name == previous) return true;
        // One that stands for nothing, right after one, keeps the one
        // before it.
        const auto found = declared.find(name);
        const bool standsForNothing = found == declared.end() || found->second;
        if (!adjacent || !standsForNothing) previous = name;
        previousEnd = end + 1;
    }
    return false;
}

// The document with the leading zeros of every run "&#x" hexadecimal
// digits ";" dropped (one digit kept): a reference's value does not change.
// A run in a comment, a processing instruction or a CDATA section is text
// and changes too, so the two parsers are compared on this document, not
// on the original; the document itself when it has no such run.
inline std::string HexReferencesWithoutLeadingZeros(std::string_view document) {
    std::string out(document);
    std::string text = DecodedText(out);
    for (std::size_t at = text.find("&#x"); at != std::string::npos; at = text.find("&#x", at + 3)) {
        const std::size_t digits = at + 3;
        const std::size_t end = text.find_first_not_of("0123456789abcdefABCDEF", digits);
        if (end == std::string::npos || text[end] != ';' || end == digits) continue;
        std::size_t zeros = 0;
        while (digits + zeros + 1 < end && text[digits + zeros] == '0') ++zeros;
        if (zeros == 0) continue;
        out = Spliced(out, digits, zeros, "");
        text.erase(digits, zeros);
    }
    return out;
}

// The document without the text of every declaration of the xml prefix
// for its own namespace, blanks around its '=' and either quote included;
// the document itself when it has none. Text of a comment or a processing
// instruction changes too, so the two parsers are compared on this
// document, not on the original.
inline std::string WithoutXmlPrefixDeclarationText(std::string_view document) {
    constexpr std::string_view name = "xmlns:xml";
    constexpr std::string_view uri = "http://www.w3.org/XML/1998/namespace";
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string out(document);
    std::string text = DecodedText(out);
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at == 0 || !blank(text[at - 1])) continue;
        std::size_t i = at + name.size();
        while (i < text.size() && blank(text[i])) ++i;
        if (i == text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && blank(text[i])) ++i;
        if (i == text.size() || (text[i] != '"' && text[i] != '\'')) continue;
        const char quote = text[i];
        if (text.compare(i + 1, uri.size(), uri) != 0 || i + 1 + uri.size() >= text.size() ||
            text[i + 1 + uri.size()] != quote)
            continue;
        const std::size_t start = at - 1;
        const std::size_t length = i + 2 + uri.size() - start;
        out = Spliced(out, start, length, "");
        text.erase(start, length);
        at = start == 0 ? 0 : start - 1;
    }
    return out;
}

// The document with a blank put before a "standalone" that its XML
// declaration runs into straight after a value; the document itself when
// there is none.
inline std::string SpaceBeforeStandalone(std::string_view document) {
    const std::string text = DecodedText(document);
    const std::string declaration = XmlDeclaration(text);
    for (const char* glued : {"\"standalone", "'standalone"}) {
        const std::size_t at = declaration.find(glued);
        if (at != std::string::npos) return Spliced(document, at + 1, 0, " ");
    }
    return std::string(document);
}

// A canonical form without the attributes that declare the prefix xml for
// its own namespace, which libxml2 leaves out of its tree. Only start tags
// are looked at: a value quotes no '"' of its own, so the attribute's text
// can only be the attribute. A processing instruction's data is the one
// place of a canonical form where a '<' stands unescaped, so it is passed
// over whole.
inline std::string WithoutXmlPrefixDeclarations(const std::string& canonical) {
    constexpr std::string_view declaration = " xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"";
    std::string out;
    out.reserve(canonical.size());
    bool inStartTag = false;
    for (std::size_t i = 0; i < canonical.size(); ++i) {
        const char c = canonical[i];
        if (!inStartTag && canonical.compare(i, 2, "<?") == 0) {
            const std::size_t end = canonical.find("?>", i + 2);
            const std::size_t stop = end == std::string::npos ? canonical.size() : end + 2;
            out.append(canonical, i, stop - i);
            i = stop - 1;
            continue;
        }
        if (!inStartTag && c == '<' && i + 1 < canonical.size() && canonical[i + 1] != '/') {
            inStartTag = true;
        } else if (inStartTag && c == '>') {
            inStartTag = false;
        } else if (inStartTag && canonical.compare(i, declaration.size(), declaration) == 0) {
            i += declaration.size() - 1;
            continue;
        }
        out += c;
    }
    return out;
}

// Whether the document type declaration names an external subset.
inline bool HasExternalSubset(std::string_view document) {
    const std::size_t at = document.find("<!DOCTYPE");
    if (at == std::string_view::npos) return false;
    const std::string_view head = document.substr(at, document.find_first_of("[>", at) - at);
    return Contains(head, "SYSTEM") || Contains(head, "PUBLIC");
}

// Whether the document type declaration closes before its internal subset:
// "<!DOCTYPE a>[...]>".
inline bool SubsetAfterClosedDoctype(std::string_view document) {
    // Any of them: an earlier one may stand in a comment or a PI.
    for (std::size_t start = document.find("<!DOCTYPE"); start != std::string_view::npos;
         start = document.find("<!DOCTYPE", start + 1)) {
        char quote = 0;
        for (std::size_t at = start + 9; at < document.size(); ++at) {
            const char c = document[at];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                break;
            } else if (c == '>') {
                const std::size_t next = document.find_first_not_of(" \t\r\n", at + 1);
                if (next != std::string_view::npos && document[next] == '[') return true;
                break;
            }
        }
    }
    return false;
}

// Whether an entity or attribute-list declaration follows the first
// parameter entity reference (a % before a name, which the % of a
// parameter entity declaration never is).
inline bool DeclarationAfterParameterReference(std::string_view document) {
    const std::size_t at = FirstParameterReference(document);
    if (at == std::string_view::npos) return false;
    const std::string_view rest = document.substr(at);
    return Contains(rest, "<!ENTITY") || Contains(rest, "<!ATTLIST");
}

// Whether an NDATA keyword is followed by blanks and the declaration's end,
// with no notation name between.
inline bool NdataWithoutName(std::string_view document) {
    for (std::size_t at = document.find("NDATA"); at != std::string_view::npos;
         at = document.find("NDATA", at + 5)) {
        const std::size_t next = document.find_first_not_of(" \t\r\n", at + 5);
        if (next != at + 5 && next != std::string_view::npos && document[next] == '>') return true;
    }
    return false;
}

}  // namespace xml_differential_detail

inline const char* ExplainDifference(std::string_view document, const OurOutcome& ours,
                                     const LibxmlOutcome& oracle);

// Whether both parsers read `edited`, the document with the text of one
// class of difference taken out, alike, or differ there only in a way
// ExplainDifference explains; false when the edit changed nothing (so
// that the recursion ends) or our parser refuses the edited document.
inline bool EditedReadsAlike(std::string_view document, const std::string& edited) {
    if (edited == document) return false;
    const OurOutcome ours = ParseWithOurs(edited.data(), edited.size());
    const LibxmlOutcome oracle = ParseWithLibxml(edited.data(), edited.size());
    return ours.wellFormed && (Agree(ours, oracle) || ExplainDifference(edited, ours, oracle) != nullptr);
}

// Why our parser and the oracle may disagree on `document`, or null when
// they must agree. Each reason names the section of XML 1.0, or the limit, it
// rests on.
inline const char* ExplainDifference(std::string_view document, const OurOutcome& ours,
                                     const LibxmlOutcome& oracle) {
    using namespace xml_differential_detail;
    using qel_detail::XmlErrorKind;
    using qel_detail::XmlMessage;
    if (Agree(ours, oracle)) return nullptr;
    const bool onlyOursRefuses = !ours.wellFormed && oracle.wellFormed;
    const bool onlyOracleRefuses = ours.wellFormed && !oracle.wellFormed;
    // The rules on markup read the decoded text, so that a UTF-16 document
    // is judged as its UTF-8 twin is.
    const std::string text = DecodedText(document);
    const std::string encoding = PseudoAttribute(text, "encoding");
    const bool standalone = PseudoAttribute(text, "standalone") == "yes";

    // Limits. Ours: entity expansion bounded by the input's size.
    if (!ours.wellFormed && ours.error.code == XmlMessage::ExpansionLimit)
        return "our entity expansion budget (8 times the input plus 1 MiB) is spent";
    if (onlyOracleRefuses) {
        // libxml2 reports its amplification bound, its entity nesting bound
        // (40) and a true reference loop alike; a loop cannot have expanded
        // for our parser, so here it is one of the bounds.
        if (oracle.errorCode == XML_ERR_ENTITY_LOOP) return "libxml2's entity amplification or nesting bound";
        if (oracle.errorCode == XML_ERR_NAME_TOO_LONG) return "libxml2's name length bound";
        if (oracle.errorCode == XML_ERR_INTERNAL_ERROR &&
            (Contains(oracle.errorMessage, "depth") || Contains(oracle.errorMessage, "HUGE")))
            return "libxml2's element depth (256) or input size bound";
    }

    // Encodings a system converter decodes on either side, or that one side
    // does not know at all.
    if (ours.wellFormed != oracle.wellFormed && !CoreEncoding(encoding))
        return "the declared encoding is decoded, or not known, by a system converter";
    if (onlyOursRefuses && ours.error.Kind() == XmlErrorKind::UnsupportedEncoding)
        return "an encoding our parser does not know";
    if (onlyOracleRefuses && oracle.errorCode == XML_ERR_UNSUPPORTED_ENCODING)
        return "an encoding libxml2 does not know";

    // 4.3.3: an entity presented in an encoding other than the one its
    // declaration names, or holding bytes its encoding does not allow, is a
    // fatal error. libxml2 keeps the encoding of the byte order mark when
    // the declaration names another (or switches from UTF-8 to it), and
    // leaves UTF-16 after the root element undecoded, an odd byte at the
    // end or a broken surrogate pair included.
    std::size_t utf16Start = 0;
    bool littleEndian = false;
    if (onlyOursRefuses && Utf16Layout(document, utf16Start, littleEndian) && !encoding.empty() &&
        !IsUtf16Name(encoding) && !NamesByteOrder(encoding, littleEndian))
        return "libxml2 accepts a UTF-16 document that declares another encoding (XML 1.0 4.3.3)";
    if (onlyOursRefuses && StartsWith(document, "\xEF\xBB\xBF") && !encoding.empty() && !IsUtf8Name(encoding))
        return "libxml2 accepts a UTF-8 byte order mark before another declared encoding (XML 1.0 4.3.3)";
    if (onlyOursRefuses &&
        (ours.error.code == XmlMessage::InvalidUtf16 || ours.error.code == XmlMessage::EndsInsideCharacter) &&
        HasInvalidUtf16(document))
        return "libxml2 leaves invalid UTF-16 after the root element undecoded (XML 1.0 4.3.3)";
    // The same for a byte that US-ASCII lacks: libxml2 stops decoding once
    // the root element has ended. The document cut before that byte reads
    // as libxml2 read the whole.
    if (onlyOursRefuses && ours.error.code == XmlMessage::ByteNotAscii && IsAsciiName(encoding)) {
        const std::size_t bad = document.find_first_of(kHighBytes);
        if (bad != std::string_view::npos) {
            const OurOutcome cut = ParseWithOurs(document.data(), bad);
            if (cut.wellFormed && cut.canonical == oracle.canonical)
                return "libxml2 leaves bytes US-ASCII lacks after the root element undecoded (XML 1.0 4.3.3)";
        }
    }

    // 2.8, [26]: a version number is "1." and at least one digit; libxml2
    // takes "1." alone.
    if (onlyOursRefuses && PseudoAttribute(text, "version") == "1.")
        return "libxml2 accepts the version number 1. (XML 1.0 2.8)";

    // 2.8, [32]: white space must come before standalone in the XML
    // declaration; libxml2 does without after an encoding declaration. With
    // the blank put in, our parser reads the document as libxml2 did.
    if (onlyOursRefuses) {
        const std::string spaced = SpaceBeforeStandalone(document);
        if (spaced != document && Agree(ParseWithOurs(spaced.data(), spaced.size()), oracle))
            return "libxml2 accepts standalone without white space before it (XML 1.0 2.8)";
    }

    // 4.1, [66]: a hexadecimal character reference may have any number of
    // digits; libxml2 refuses some legal ones after many leading zeros.
    // Without the zeros, both parsers read the document alike, or differ
    // only in a way this predicate explains of it (it has no leading zeros
    // left, so this ends). Both read the same trimmed text, since a run in
    // a comment or a processing instruction changes too; our own reading of
    // leading zeros is held to the values by the parser's tests.
    if (onlyOracleRefuses && oracle.errorCode == XML_ERR_INVALID_HEX_CHARREF) {
        if (EditedReadsAlike(document, HexReferencesWithoutLeadingZeros(document)))
            return "libxml2 refuses a hexadecimal character reference with leading zeros (XML 1.0 4.1)";
    }

    // 2.8, [28]: white space must follow <!DOCTYPE; libxml2 does without.
    if (onlyOursRefuses && DoctypeWithoutSpace(text))
        return "libxml2 accepts <!DOCTYPE without white space before the name (XML 1.0 2.8)";

    // 2.8, [28]: the internal subset stands inside the declaration; libxml2
    // also takes one that follows the declaration's closing >.
    if (onlyOursRefuses && SubsetAfterClosedDoctype(text))
        return "libxml2 accepts an internal subset after the closed <!DOCTYPE (XML 1.0 2.8)";

    // 4.2.2: a system identifier is any text; making a URI reference of it
    // is the processor's business. libxml2 drops the declaration of an
    // external entity whose identifier is not a valid URI reference, and a
    // reference to it then fails or goes missing.
    if (oracle.droppedExternalEntity &&
        (onlyOracleRefuses ? oracle.errorCode == XML_ERR_UNDECLARED_ENTITY : ours.wellFormed))
        return "libxml2 drops an external entity whose system identifier is no valid URI (XML 1.0 4.2.2)";

    // 4.2.2, [76]: NDATA is followed by the notation's name; libxml2 takes
    // the declaration's end after the blanks instead.
    if (onlyOursRefuses && NdataWithoutName(text))
        return "libxml2 accepts NDATA without a notation name (XML 1.0 4.2.2)";

    // 2.2: U+0000 is no character of XML. libxml2 takes one after the root
    // element for the end of the input.
    if (onlyOursRefuses && HasNulCharacter(document))
        return "libxml2 ends the document at a NUL after the root (XML 1.0 2.2)";

    // 2.3: a name may hold colons anywhere; libxml2 reads names by
    // Namespaces in XML and fails on one whose second colon is followed by
    // a character no local name may start with.
    if (onlyOracleRefuses && oracle.qualifiedNameFailure)
        return "libxml2 fails on a name with colons that is no qualified name (XML 1.0 2.3)";

    // 4.1, Entity Declared: in a document with an external subset or a
    // parameter entity reference, and not standalone, an undeclared entity
    // is a validity matter only, an undeclared parameter entity included.
    // libxml2 makes it fatal when it is the subset's first parameter entity
    // reference, or when it stands in another entity's text.
    if (onlyOracleRefuses && !standalone && oracle.errorCode == XML_ERR_UNDECLARED_ENTITY &&
        (HasParameterReference(text) || HasExternalSubset(text)))
        return "libxml2 refuses an undeclared entity where only validity requires a declaration (XML 1.0 "
               "4.1)";

    // 2.8, [28a]: a parameter entity may be referenced between declarations
    // any number of times. libxml2 2.9 takes a second expansion of the same
    // entity right after the first (white space and entities that stand for
    // nothing between) for a parse that makes no progress and stops with an
    // internal error.
    if (onlyOracleRefuses && oracle.errorCode == XML_ERR_INTERNAL_ERROR && SameParameterReferenceTwice(text))
        return "libxml2 refuses one parameter entity referenced twice in a row (XML 1.0 2.8)";

    // 4.2.2: a fragment identifier in a system identifier is an error, not a
    // fatal one, and its handling is left open; libxml2 makes it fatal.
    if (onlyOracleRefuses && oracle.errorCode == XML_ERR_URI_FRAGMENT)
        return "libxml2 makes a fragment in a system identifier fatal (XML 1.0 4.2.2)";

    // Our parser's contract: a reference to an external parsed entity is
    // refused, as the entity is never read; libxml2 leaves it out, which
    // 4.4.3 allows.
    if (onlyOursRefuses && ours.error.code == XmlMessage::ExternalEntityReferenced &&
        oracle.missingEntityText)
        return "our parser refuses a reference to an external entity it never reads";

    // 5.1: after a reference to a parameter entity it does not read, a
    // non-validating processor must not process entity or attribute-list
    // declarations (unless standalone="yes"); libxml2 processes them.
    if (oracle.unreadParameterEntity && !standalone && DeclarationAfterParameterReference(text))
        return "libxml2 processes declarations after an unread parameter entity (XML 1.0 5.1)";

    // 2.3 and 3.1 make any xmlns attribute an ordinary attribute and any
    // colon an ordinary name character. libxml2 drops what it rejects under
    // Namespaces in XML from its tree, and with it a duplicate of such an
    // attribute.
    if ((ours.wellFormed && oracle.wellFormed && oracle.namespaceRewrite) ||
        (onlyOursRefuses && oracle.droppedNamespaceDeclaration))
        return "libxml2 dropped what Namespaces in XML rejects (XML 1.0 2.3, 3.1)";

    // 2.3 and 3.1: xmlns:xml is an ordinary attribute (and, by Namespaces
    // in XML, a declaration it allows); libxml2 leaves it out of its tree.
    if (ours.wellFormed && oracle.wellFormed && Contains(text, "xmlns:xml")) {
        if (WithoutXmlPrefixDeclarations(ours.canonical) == oracle.canonical)
            return "libxml2 leaves out a declaration of the xml prefix (XML 1.0 2.3, 3.1)";
        // Beside a difference of another class: both parsers on the
        // document without the declarations, as for leading zeros above.
        if (EditedReadsAlike(document, WithoutXmlPrefixDeclarationText(document)))
            return "libxml2 leaves out a declaration of the xml prefix (XML 1.0 2.3, 3.1)";
    }

    if (ours.wellFormed && oracle.wellFormed && Contains(text, "<!ENTITY")) {
        // 2.11 and 4.5: a carriage return from a character reference in an
        // entity's literal belongs to the replacement text and is not a
        // line end; libxml2 handles line ends in the replacement text again,
        // a CR LF pair becoming one line feed, a lone CR a line feed.
        // The pair may also be a CR of the entity's text and a line feed of
        // the document after the reference: libxml2 keeps both, one for one.
        const bool entityCarriageReturn = HasCharacterReference(text, 13);
        if (entityCarriageReturn && SameButSomeWhiteSpace(ours.canonical, oracle.canonical, false, true))
            return "libxml2 turns a &#13; of an entity's replacement text into a line feed (XML 1.0 2.11, "
                   "4.5)";
        // 3.3.3: a character reference that an entity's replacement text
        // holds (written with an escaped ampersand, &#38;#10;, in its
        // literal) appends its character to an attribute value; libxml2
        // normalizes it to a space like a literal white-space character.
        if (HasCharacterReference(text, 38) &&
            SameButSomeWhiteSpace(ours.canonical, oracle.canonical, true, entityCarriageReturn))
            return "libxml2 normalizes a white-space character reference of an entity's replacement text "
                   "in an attribute value to a space (XML 1.0 3.3.3)";
    }
    return nullptr;
}
