// Internal: what the XML 1.0 parser does that does not depend on where its
// events go: the state, the reading primitives, entities, the XML and
// document type declarations, attribute values, comments and processing
// instructions. DocumentParser adds the content and hands the events to its
// sink. Written as loops over an explicit stack so that no input can
// exhaust the call stack.
#pragma once

#include "XmlCharBuffer.h"
#include "XmlDtd.h"
#include "XmlInput.h"
#include "XmlMessages.h"
#include "XmlOpenElements.h"
#include "XmlScanners.h"

#include <cstdint>
#include <string_view>

namespace qel_detail::xml {

class DocumentParserBase {
public:
    const ParseError& Error() const noexcept { return _error; }

    DocumentParserBase(const DocumentParserBase&) = delete;
    DocumentParserBase& operator=(const DocumentParserBase&) = delete;

protected:
    explicit DocumentParserBase(Input& input) : _input(input) {}
    ~DocumentParserBase() = default;

    // Where the parser reads: the document, or an entity's replacement text
    // pushed at a reference and popped at its end.
    struct Frame {
        const char* p;
        const char* e;
        Entity* entity;
        std::size_t depth;  // open elements when the entity began
    };
    // Reading primitives on the current frame.
    bool Fill();
    bool More() { return _p < _e || Fill(); }
    bool Ensure(std::size_t n) { return static_cast<std::size_t>(_e - _p) >= n || EnsureSlow(n); }
    bool EnsureSlow(std::size_t n);
    bool LookingAt(std::string_view literal);
    bool SkipLiteral(std::string_view literal);
    // The usual cases (no blank, or one space before more text; an ASCII
    // name inside the window; the expected character there) take no call.
    bool SkipSpaces() {
        if (_p < _e && !IsSpace(*_p)) return false;
        if (_e - _p >= 2 && *_p == ' ' && !IsSpace(_p[1])) {
            ++_p;
            return true;
        }
        return SkipSpacesSlow();
    }
    bool SkipSpacesSlow();
    bool RequireSpaces(XmlMessage missing);
    // The name at the current position, as a view of the window (valid
    // until the window moves) or of a buffer when it straddles its end.
    bool ScanName(std::string_view& name, XmlMessage missing) {
        const char* s = _p;
        if (s < _e && Has(static_cast<unsigned char>(*s), kNameStart)) {
            const char* q = FindAsciiNameEnd(s + 1, _e);
            if (q < _e && static_cast<unsigned char>(*q) < 0x80) {
                _p = q;
                name = std::string_view(s, static_cast<std::size_t>(q - s));
                return true;
            }
        }
        return ScanNameSlow(name, missing);
    }
    bool ScanNameSlow(std::string_view& name, XmlMessage missing);
    bool ScanName(CountedString& out, XmlMessage missing);
    bool ScanNmtoken(CountedString& out);
    bool Expect(char c, XmlMessage missing) {
        if (_p < _e && *_p == c) {
            ++_p;
            return true;
        }
        return ExpectSlow(c, missing);
    }
    bool ExpectSlow(char c, XmlMessage missing);

    // Entities.
    bool PushEntity(Entity& entity);
    void PopFrame();
    bool InParameterEntity() const noexcept;
    bool UndeclaredIsAllowed() const noexcept;
    bool Charge(std::size_t bytes);
    // What an attribute default costs each element that takes it. The
    // sink is given the declaration's one value, not a copy, so a literal
    // default costs an attribute at its shortest written out: bounding
    // its count bounds many defaults on many elements, nodes the product
    // of the two. What entities made of the default is charged again on
    // every use, as a reference to them in the start tag would be: a
    // value a few declarations build from entities, taken by every
    // element, is as much expansion as those references written out, and
    // whoever copies or saves the values pays for all of them.
    static constexpr std::size_t kDefaultCharge = 8;
    static std::size_t DefaultCharge(const AttributeDeclaration& declared) noexcept {
        return kDefaultCharge + declared.expanded;
    }
    bool ScanCharReference(std::uint32_t& code);

    // The document.
    bool ParsePseudoAttribute(const char* name, CountedString& value);
    bool ParseXmlDeclaration();
    bool ParseEntityReference(Entity*& entity, const char*& predefined);
    // A comment or processing instruction, its text left in _text (and
    // its target in _target).
    bool ScanComment();
    bool ScanPi();
    // A value of one run of the window, with nothing to replace or
    // normalize, is taken where it lies; any other goes the long way.
    bool ParseAttributeValue(bool tokenized, std::string_view& value) {
        if (!tokenized && _e - _p >= 2 && (*_p == '"' || *_p == '\'')) {
            const char* begin = _p + 1;
            const char* end = FindValueStop(begin, _e);
            if (end < _e && *end == *_p) {
                value = std::string_view(begin, static_cast<std::size_t>(end - begin));
                _p = end + 1;
                return true;
            }
        }
        return ParseAttributeValueSlow(tokenized, value);
    }
    bool ParseAttributeValueSlow(bool tokenized, std::string_view& value);

    // The document type declaration.
    bool ParseDoctype();
    bool ParseInternalSubset();
    bool ParseMarkupDeclaration();
    bool ParseElementDeclaration();
    bool ParseContentModel();
    bool ParseAttlistDeclaration();
    bool ParseEntityDeclaration();
    bool ParseNotationDeclaration();
    bool ParseExternalId(bool publicIdAlone);
    bool ParseQuotedLiteral(CountedString& out, bool publicId);
    bool ParseEntityValue(CountedString& out);
    bool ParseParameterReference(Entity*& entity);
    bool SkipDeclSpaces();
    bool RequireDeclSpaces(XmlMessage missing);
    bool StartDeclaration(std::size_t keywordSize, XmlMessage missing);

    // The sink's answer to one event; a refusal or an exception stops the
    // parse.
    template <class Call>
    static bool Accepted(Call&& call) noexcept {
        try {
            return call();
        } catch (...) {
            return false;
        }
    }
    template <class Call>
    bool ToSink(Call&& call) {
        return Accepted(call) || Refused();
    }
    // The same for a caller that reads with local pointers: a refusal is
    // reported at `at`.
    template <class Call>
    bool ToSinkAt(const char* at, Call&& call) {
        if (Accepted(call)) return true;
        _p = at;
        return Refused();
    }
    bool Refused();
    // Only the first error is reported, and only it is formatted: the
    // arguments are views, so that a call builds nothing until it fails.
    bool Fail(XmlMessage message, std::string_view a1 = {}, std::string_view a2 = {},
              std::string_view a3 = {});
    bool Adopt(const ParseError& error);  // the input's error, already formatted
    bool Stop();
    // The line of the innermost open element's start tag.
    int OpenLine() {
        return _open.TopLine([this](std::uint64_t at) { return _input.LineAt(at); });
    }

    Input& _input;
    ParseError _error;
    bool _failed = false;

    const char* _p = nullptr;
    const char* _e = nullptr;
    Entity* _entity = nullptr;
    std::size_t _entityDepth = 0;
    CountedVector<Frame> _frames;

    Dtd _dtd;
    bool _standalone = false;
    bool _anyMarkup = false;
    std::size_t _declarationFrames = 0;  // frames when the current declaration began
    std::uint64_t _expanded = 0;

    OpenElements _open;
    CountedString _name;
    CountedString _nameBuffer;
    CountedString _attributeName;
    CountedString _reference;
    CountedString _target;
    CharBuffer _value;
    CharBuffer _text;
    AttributeSet _seen;
};

}  // namespace qel_detail::xml
