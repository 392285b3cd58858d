/*
 * Reads XML text between two pointers, _p and _e, which bound the unread part of the document's
 * window or of an entity's replacement text. When the window runs out, Fill asks the input for
 * more and may move it, so text that must outlive a refill is copied into a member buffer. A
 * reference pushes a frame and points the pair into the entity; PopFrame puts it back. The first
 * error sets _failed, and Fill brings nothing after that. Comments, processing instructions and
 * the XML declaration are entered at an opening the caller has already matched, which they step
 * over unchecked.
 */
#include "XmlDocumentParserBase.h"

#include "Assert.h"
#include "Bytes.h"
#include "XmlScanners.h"

#include <cstring>

namespace qel_detail::xml {

namespace {

// Entity expansion may exceed the input read so far by this factor plus a
// fixed allowance that keeps small documents with generous entities
// working; every replacement text is charged each time it is used.
constexpr std::uint64_t kExpansionFactor = 8;
// With 1,000 bytes read, the limit is 1,000 * 8 + 1,048,576 = 1,056,576 bytes of replacement text.
constexpr std::uint64_t kExpansionAllowance = 1024 * 1024;

const char* Predefined(std::string_view name) {
    switch (name.size()) {
    case 2:
        if (name == "lt") return "<";
        if (name == "gt") return ">";
        return nullptr;
    case 3: return name == "amp" ? "&" : nullptr;
    case 4:
        if (name == "apos") return "'";
        if (name == "quot") return "\"";
        return nullptr;
    default: return nullptr;
    }
}

bool IsReservedTarget(std::string_view name) {
    return name.size() == 3 && (name[0] == 'x' || name[0] == 'X') && (name[1] == 'm' || name[1] == 'M') &&
           (name[2] == 'l' || name[2] == 'L');
}

// Trims the spaces around a value and joins runs of them into one, as
// values of every declared type but CDATA are read.
void CollapseSpaces(CharBuffer& value) {
    // Works in place: out never passes the character being read, since a joined space is written
    // only after it was read. A space counts as pending only once something was written, which
    // drops leading ones, and a pending space at the end is never written: "  a   b " becomes "a
    // b".
    std::size_t out = 0;
    bool pendingSpace = false;
    for (char c : value) {
        if (c == ' ') {
            pendingSpace = out != 0;
            continue;
        }
        if (pendingSpace) value[out++] = ' ';
        pendingSpace = false;
        value[out++] = c;
    }
    value.resize(out);
}

}  // namespace

// ---- Reading primitives ------------------------------------------------

bool DocumentParserBase::Fail(XmlMessage message, std::string_view a1, std::string_view a2,
                              std::string_view a3) {
    // Later failures leave the first error alone, so a caller may report its own message after a
    // failed read without hiding the cause.
    if (_failed) return false;
    _error.code = message;
    _error.message = FormatXmlMessage(message, a1, a2, a3);
    return Stop();
}

bool DocumentParserBase::Adopt(const ParseError& error) {
    if (_failed) return false;
    _error.code = error.code;
    _error.message = error.message;
    return Stop();
}

bool DocumentParserBase::Stop() {
    KOVA_ASSERT(_error.code != XmlMessage::None);
    _failed = true;
    // Inside an entity, the place in the document is the reference.
    const char* at = _frames.empty() ? _p : _frames.front().p;
    // With entities open, the outermost frame holds the document position saved at the push; _p
    // then points into replacement text, which has no line or column in the input.
    _input.PositionOf(at, _error.line, _error.column);
    return false;
}

bool DocumentParserBase::Refused() {
    return Fail(XmlMessage::SinkRefused);
}

bool DocumentParserBase::Fill() {
    // An entity's text is in memory as a whole, so its end is no reason to read on. More() is then
    // false without an error, and the code that reads the entity has to pop the frame.
    if (_failed || _entity != nullptr) return false;
    // The window may leave the start tags behind.
    _open.ResolveLines([this](std::uint64_t at) { return _input.LineAt(at); });
    // False with no input error means the plain end of the document; the caller decides whether
    // that is a mistake. After true, pointers copied from _p earlier must be taken again.
    if (_input.Fill(_p, _e)) return true;
    const ParseError& error = _input.Error();
    if (error.code != XmlMessage::None) {
        _p = _e;  // the error lies where the good text ends
        Adopt(error);
    }
    return false;
}

bool DocumentParserBase::EnsureSlow(std::size_t n) {
    // One refill may bring fewer bytes than are still wanted, hence the loop.
    while (static_cast<std::size_t>(_e - _p) < n) {
        if (!Fill()) return false;
    }
    return true;
}

bool DocumentParserBase::LookingAt(std::string_view literal) {
    // Does not move _p. False can also mean that the text ended or the input failed, so a caller
    // for whom that matters checks _failed.
    return Ensure(literal.size()) && std::memcmp(_p, literal.data(), literal.size()) == 0;
}

bool DocumentParserBase::SkipLiteral(std::string_view literal) {
    if (!LookingAt(literal)) return false;
    _p += literal.size();
    return true;
}

bool DocumentParserBase::SkipSpacesSlow() {
    bool any = false;
    for (;;) {
        while (_p < _e && IsSpace(*_p)) {
            ++_p;
            any = true;
        }
        if (_p < _e || !Fill()) return any;
    }
}

bool DocumentParserBase::RequireSpaces(XmlMessage missing) {
    return SkipSpaces() || Fail(missing);
}

bool DocumentParserBase::ExpectSlow(char c, XmlMessage missing) {
    if (More() && *_p == c) {
        ++_p;
        return true;
    }
    return Fail(missing);
}

bool DocumentParserBase::ScanNameSlow(std::string_view& name, XmlMessage missing) {
    // A name with other characters than ASCII, or at the window's end.
    const char* s;
    // The parts of a name cut by refills are joined here. The view handed out therefore lasts only
    // until the next slow scan clears the buffer.
    CountedString& out = _nameBuffer;
    out.clear();
    bool first = true;
    for (;;) {
        s = _p;
        while (_p < _e) {
            const auto c = static_cast<unsigned char>(*_p);
            if (c < 0x80) {
                if (!Has(c, first ? kNameStart : kNameChar)) break;
                ++_p;
            } else {
                // Neither the decoding nor the step checks against _e: the text up to _e has to
                // end on a whole, valid UTF-8 sequence.
                const std::uint32_t code = DecodeValid(_p);
                if (!(first ? IsNameStartCode(code) : IsNameCode(code))) break;
                _p += SequenceLength(c);
            }
            // Kept outside the refill loop, so that a name continued in the next window may go on
            // with a digit or hyphen, which could not start one.
            first = false;
        }
        out.append(s, static_cast<std::size_t>(_p - s));
        if (_p < _e || !Fill()) break;
    }
    if (out.empty()) return Fail(missing);
    name = out;
    // A name cut short by an input error is not empty, yet must not pass for a whole one.
    return !_failed;
}

bool DocumentParserBase::ScanName(CountedString& out, XmlMessage missing) {
    std::string_view name;
    if (!ScanName(name, missing)) return false;
    // The copy stays valid when the window moves, unlike the view it is made from.
    out.assign(name.data(), name.size());
    return true;
}

// Like a name but without the stricter rule for the first character: "12-a" is a name token and
// not a name.
bool DocumentParserBase::ScanNmtoken(CountedString& out) {
    out.clear();
    for (;;) {
        const char* s = _p;
        while (_p < _e) {
            const auto c = static_cast<unsigned char>(*_p);
            if (c < 0x80) {
                if (!Has(c, kNameChar)) break;
                ++_p;
            } else {
                if (!IsNameCode(DecodeValid(_p))) break;
                _p += SequenceLength(c);
            }
        }
        out.append(s, static_cast<std::size_t>(_p - s));
        if (_p < _e || !Fill()) break;
    }
    if (out.empty()) return Fail(XmlMessage::ExpectedNameToken);
    return !_failed;
}

// ---- Entities ------------------------------------------------------------

bool DocumentParserBase::Charge(std::size_t bytes) {
    // The sum is never lowered when an entity ends, so it bounds the total work and not just the
    // nesting. The limit itself rises as more input is read.
    _expanded += bytes;
    if (_expanded <= _input.BytesRead() * kExpansionFactor + kExpansionAllowance) return true;
    return Fail(XmlMessage::ExpansionLimit);
}

bool DocumentParserBase::PushEntity(Entity& entity) {
    // The flag is set for every entity on the stack, so a loop through others is found too: when a
    // refers to b and b to a, the second a is refused. Both checks come before any state changes.
    if (entity.open) return Fail(XmlMessage::EntityRefersToItself, entity.name);
    if (!Charge(entity.text.size())) return false;
    KOVA_ASSERT(_p <= _e && (_entity == nullptr) == _frames.empty());
    // Saves the place to resume at, which is behind the reference once that has been read. The new
    // pointers look straight into entity.text, so the text must not change while the entity is
    // open.
    _frames.push_back(Frame{_p, _e, _entity, _entityDepth});
    _p = entity.text.data();
    _e = _p + entity.text.size();
    _entity = &entity;
    _entityDepth = _open.Depth();
    entity.open = true;
    return true;
}

void DocumentParserBase::PopFrame() {
    // Only an entity's frame ends, once read, where its reference stood: in
    // the same start tag, declaration or element (content checks the last
    // before it pops).
    KOVA_ASSERT(_entity != nullptr && _entity->open && !_frames.empty());
    KOVA_ASSERT(_p == _e && _open.Depth() == _entityDepth);
    // Has to come before _entity is restored, as it still names the entity that ends here. From
    // now on the same entity may be referred to again.
    _entity->open = false;
    const Frame frame = _frames.back();
    _frames.pop_back();
    _p = frame.p;
    _e = frame.e;
    _entity = frame.entity;
    _entityDepth = frame.depth;
    KOVA_ASSERT(_p <= _e && (_entity == nullptr) == _frames.empty());
}

bool DocumentParserBase::InParameterEntity() const noexcept {
    return _entity != nullptr && _entity->parameter;
}

bool DocumentParserBase::UndeclaredIsAllowed() const noexcept {
    // Declarations may be in what was not read; whether the entity exists
    // is then a validity question, and the reference stands for nothing.
    return !_standalone && (_dtd.externalSubset || _dtd.parameterReferences);
}

bool DocumentParserBase::ScanCharReference(std::uint32_t& code) {
    // At the character after "&#".
    int base = 10;
    if (More() && *_p == 'x') {
        base = 16;
        ++_p;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (More()) {
        const char c = *_p;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Stops growing once past 0x10FFFF, so a long run of digits cannot wrap round to an
        // allowed character. The largest result, 0x10FFFF * 16 + 15, fits in 32 bits. "&#x41;"
        // gives 4 * 16 + 1 = 65.
        value = value > 0x10FFFF ? value
                                 : value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        ++digits;
        ++_p;
    }
    if (_failed) return false;
    if (digits == 0) return Fail(XmlMessage::CharReferenceNeedsDigits);
    if (!Expect(';', XmlMessage::ExpectedCharReferenceEnd)) return false;
    if (!IsXmlChar(value)) return Fail(XmlMessage::CharReferenceNotAllowed);
    code = value;
    return true;
}

// ---- The document ----------------------------------------------------------

bool DocumentParserBase::ParsePseudoAttribute(const char* name, CountedString& value) {
    const std::size_t length = std::strlen(name);
    // False without an error when the name is not there; the caller has to supply the message.
    if (!SkipLiteral(std::string_view(name, length))) return false;
    SkipSpaces();
    if (!Expect('=', XmlMessage::ExpectedDeclarationEquals)) return false;
    SkipSpaces();
    if (!More() || (*_p != '"' && *_p != '\'')) return Fail(XmlMessage::ExpectedDeclarationValue);
    const char quote = *_p++;
    // Besides the quote, the loop ends at a space, '?' or '<', so a forgotten closing quote is
    // reported near its place instead of swallowing the text that follows.
    value.clear();
    while (More() && *_p != quote && *_p != '?' && *_p != '<' && !IsSpace(*_p)) value += *_p++;
    return Expect(quote, XmlMessage::ExpectedDeclarationQuote);
}

bool DocumentParserBase::ParseXmlDeclaration() {
    // Steps over "<?xml", which must be in the window already.
    _p += 5;
    SkipSpaces();
    CountedString value;
    if (!ParsePseudoAttribute("version", value)) return Fail(XmlMessage::VersionNotFirst);
    // At least one digit has to follow "1.": "1.0" and "1.12" pass, "1." and "2.0" do not.
    bool digits = value.size() > 2 && value.compare(0, 2, "1.") == 0;
    for (std::size_t i = 2; digits && i < value.size(); ++i) digits = value[i] >= '0' && value[i] <= '9';
    if (!digits) return Fail(XmlMessage::VersionNot1x, value);
    // Remembered because the space is needed only when another pseudo-attribute follows: "?>" may
    // come directly after the value.
    bool spaced = SkipSpaces();
    if (LookingAt("encoding")) {
        if (!spaced) return Fail(XmlMessage::SpaceBeforeEncoding);
        if (!ParsePseudoAttribute("encoding", value)) return false;
        bool name =
            !value.empty() && ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
        for (char c : value) {
            name = name && (Has(static_cast<unsigned char>(c), kNameChar) && c != ':');
        }
        if (!name) return Fail(XmlMessage::EncodingNameInvalid, value);
        if (!_input.ConfirmDeclaredEncoding(value)) return Fail(XmlMessage::EncodingDeclarationTooLate);
        spaced = SkipSpaces();
    }
    // The order is fixed: an encoding placed after standalone is not looked for any more and fails
    // below, where "?>" is expected.
    if (LookingAt("standalone")) {
        if (!spaced) return Fail(XmlMessage::SpaceBeforeStandalone);
        if (!ParsePseudoAttribute("standalone", value)) return false;
        if (value != "yes" && value != "no") return Fail(XmlMessage::StandaloneValue);
        _standalone = value == "yes";
        SkipSpaces();
    }
    return SkipLiteral("?>") || Fail(XmlMessage::XmlDeclarationNotClosed);
}

bool DocumentParserBase::ParseEntityReference(Entity*& entity, const char*& predefined) {
    // At the character after '&', not at '#'.
    entity = nullptr;
    predefined = nullptr;
    if (!ScanName(_reference, XmlMessage::ExpectedEntityName) ||
        !Expect(';', XmlMessage::ExpectedEntityReferenceEnd))
        return false;
    // Looked up before the declarations, so a document that declares "lt" itself does not change
    // what the reference gives.
    predefined = Predefined(_reference);
    if (predefined != nullptr) return true;
    entity = _dtd.FindGeneral(_reference);
    if (entity == nullptr) return UndeclaredIsAllowed() || Fail(XmlMessage::EntityNotDeclared, _reference);
    // Asked before external, so that an entity with both flags gets the more exact message.
    if (entity->unparsed) return Fail(XmlMessage::UnparsedEntityReferenced, _reference);
    if (entity->external) return Fail(XmlMessage::ExternalEntityReferenced, _reference);
    return true;
}

bool DocumentParserBase::ParseAttributeValueSlow(bool tokenized, std::string_view& value) {
    if (!More() || (*_p != '"' && *_p != '\'')) return Fail(XmlMessage::AttributeValueNotQuoted);
    const char quote = *_p++;
    // The start tag may itself lie inside an entity. The value has to close at this same level,
    // and only entities pushed above it are popped here.
    Entity* const base = _entity;
    bool direct = true;  // the value is still one run of the window
    _value.clear();
    const char* s = _p;
    // Saves the run from s to _p before the window or frame changes. After the first call the
    // value lives in _value, and each later run is appended.
    auto flush = [&] {
        if (direct) _value.assign(s, static_cast<std::size_t>(_p - s));
        else _value.append(s, static_cast<std::size_t>(_p - s));
        direct = false;
    };
    for (;;) {
        _p = FindValueStop(_p, _e);
        if (_p == _e) {
            flush();
            if (_entity != base) {
                PopFrame();
            } else if (!Fill()) {
                return Fail(XmlMessage::AttributeValueNotClosed);
            }
            s = _p;
            continue;
        }
        const char c = *_p;
        if (c == '"' || c == '\'') {
            // A quote that comes from an entity's text is data, as is the other kind of quote: in
            // "it's" the apostrophe does not end the value.
            if (c == quote && _entity == base) break;
            ++_p;
            continue;
        }
        if (c == '<') {
            return _entity == base ? Fail(XmlMessage::LtInAttributeValue)
                                   : Fail(XmlMessage::LtInAttributeValueEntity, _entity->name);
        }
        // Before the step, so that the character that stopped the run is not copied with it.
        flush();
        ++_p;
        if (c != '&') {
            _value += ' ';  // a line feed, tab or carriage return
        } else if (More() && *_p == '#') {
            ++_p;
            std::uint32_t code;
            if (!ScanCharReference(code)) return false;
            // Appended without being scanned again: "&#10;" leaves a real line feed in the value,
            // while one typed directly became a space above.
            AppendUtf8(_value, code);
        } else {
            Entity* entity;
            const char* predefined;
            if (!ParseEntityReference(entity, predefined)) return false;
            // Also not scanned again, so "&lt;" puts a '<' into the value without meeting the
            // check for that character. A declared entity is read by this loop instead, with its
            // own references and spaces replaced in turn.
            if (predefined != nullptr) _value += predefined;
            else if (entity != nullptr && !PushEntity(*entity)) return false;
        }
        s = _p;
    }
    if (direct) {
        value = std::string_view(s, static_cast<std::size_t>(_p - s));
        // Collapsing writes into the text, and the window is not to be changed, so the value is
        // copied first.
        if (tokenized) {
            _value.assign(value.data(), value.size());
            direct = false;
        }
    } else {
        _value.append(s, static_cast<std::size_t>(_p - s));
    }
    ++_p;
    if (!direct) {
        if (tokenized) CollapseSpaces(_value);
        // Valid until _value is used for another value, so a caller that keeps it has to copy it.
        value = _value;
    }
    return true;
}

bool DocumentParserBase::ScanComment() {
    _p += 4;
    _text.clear();
    for (;;) {
        const char* s = _p;
        _p = Skip(_p, _e, [&](char c) { return c != '-'; });
        // Taken over before Ensure below, which may move the window.
        _text.append(s, static_cast<std::size_t>(_p - s));
        if (_p == _e) {
            if (!Fill()) return Fail(XmlMessage::CommentNotClosed);
            continue;
        }
        if (!Ensure(2)) return Fail(XmlMessage::CommentNotClosed);
        // A lone hyphen is text. Only it is consumed, as the next character has yet to be
        // examined.
        if (_p[1] != '-') {
            _text += '-';
            ++_p;
            continue;
        }
        // A text that ends at "--" ends inside the comment.
        if (!Ensure(3)) return Fail(XmlMessage::CommentNotClosed);
        // "--" may appear only as part of the end, so a comment closed with "--->" is refused too.
        if (_p[2] != '>') return Fail(XmlMessage::DoubleHyphenInComment);
        _p += 3;
        break;
    }
    return true;
}

bool DocumentParserBase::ScanPi() {
    _p += 2;
    if (!ScanName(_target, XmlMessage::ExpectedPiTarget)) return false;
    // Compares the whole target: "XML" is refused, a longer one such as "xml-stylesheet" passes.
    if (IsReservedTarget(_target)) {
        return Fail(_target == "xml" ? XmlMessage::XmlDeclarationNotFirst : XmlMessage::PiTargetReserved);
    }
    _text.clear();
    if (!LookingAt("?>")) {
        // Skips all the spaces, so the text starts at the first other character; spaces before
        // "?>" are kept.
        if (!RequireSpaces(XmlMessage::SpaceAfterPiTarget)) return false;
        for (;;) {
            const char* s = _p;
            _p = Skip(_p, _e, [&](char c) { return c != '?'; });
            _text.append(s, static_cast<std::size_t>(_p - s));
            if (_p == _e) {
                if (!Fill()) return Fail(XmlMessage::PiNotClosed);
                continue;
            }
            if (LookingAt("?>")) break;
            if (_failed) return false;
            _text += '?';
            ++_p;
        }
    }
    if (_failed) return false;
    _p += 2;
    return true;
}

}  // namespace qel_detail::xml
