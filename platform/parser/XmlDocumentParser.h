// Internal: the XML 1.0 parser, for one kind of sink. `Sink` is
// DocumentSink for any sink through its virtual calls, or a final class of
// its own when one sink is worth the parser compiled for it: the content
// loop then calls it directly, and its small events inline. Each parser
// reads one document.
//
// Such a sink has DocumentSink's events as plain members, and may take an
// attribute in two steps instead of one:
//   bool AttributeName(std::string_view name, bool& repeated);
//   bool AttributeValue(std::string_view value);
// the name as soon as it is read (valid during the call only), `repeated`
// set, and the name not taken, when the element has it already; then the
// value of that name. The parser then leaves the check of unique names to
// the sink, which finds a name's earlier use where it files the name
// anyway, and copies no name. Where the document type declares attributes
// for the element (defaults to add), the parser checks names itself and
// gives each attribute in one step. Such a sink may also take both steps
// in one call, where the parser has read the value with the name:
//   AttributeTaken NamedAttribute(std::string_view name,
//                                 std::string_view value);
// which takes the value only when the name is not Repeated.
//
// A sink may also take the attributes that the document type declares
// with a default, and the element lacks, as
//   bool DefaultAttribute(std::string_view name, std::string_view value,
//                         const void*& stored);
// where `stored` is null at the default's first use and whatever the sink
// set it to at the next: a sink that keeps one copy of the value for all
// the elements that take it keeps its record there. Other sinks get such
// an attribute as any other.
#pragma once

#include "XmlDocumentParserBase.h"

#include "Assert.h"
#include "Bytes.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace qel_detail::xml {

template <class Sink, class = void>
struct TakesAttributeNames : std::false_type {};
template <class Sink>
struct TakesAttributeNames<Sink, std::void_t<decltype(std::declval<Sink&>().AttributeName(
                                     std::string_view(), std::declval<bool&>()))>> : std::true_type {};

template <class Sink, class = void>
struct TakesNamedValues : std::false_type {};
template <class Sink>
struct TakesNamedValues<
    Sink, std::void_t<decltype(std::declval<Sink&>().NamedAttribute(std::string_view(), std::string_view()))>>
    : std::true_type {};

template <class Sink, class = void>
struct TakesDefaults : std::false_type {};
template <class Sink>
struct TakesDefaults<Sink, std::void_t<decltype(std::declval<Sink&>().DefaultAttribute(
                               std::string_view(), std::string_view(), std::declval<const void*&>()))>>
    : std::true_type {};

template <class Sink>
class DocumentParser final : public DocumentParserBase {
public:
    DocumentParser(Input& input, Sink& sink) : DocumentParserBase(input), _sink(sink) {}

    // True when the document was well-formed and the sink took every event;
    // else false with Error() filled.
    bool Parse();

private:
    static constexpr bool kTakesAttributeNames = TakesAttributeNames<Sink>::value;
    static constexpr bool kTakesNamedValues = kTakesAttributeNames && TakesNamedValues<Sink>::value;

    bool GiveDefault(const AttributeDeclaration& declared) {
        if constexpr (TakesDefaults<Sink>::value) {
            return _sink.DefaultAttribute(declared.name, declared.value, declared.stored);
        } else {
            return _sink.Attribute(declared.name, declared.value);
        }
    }

    bool ParseMisc(bool prolog, bool& sawRoot);
    bool ParseContent();
    bool ParseCommonContent();
    bool ParseStartTag();
    // The rest of the start tag whose name was read: from its start, or,
    // for a sink that takes names and an element without declared
    // attributes, from after any of its attributes.
    bool ParseAttributes();
    bool ParseEndTag();
    bool ParseReferenceInContent();
    bool ParseCdata();
    bool ParseComment() {
        return ScanComment() && ToSink([&] { return _sink.Comment(_text); });
    }
    bool ParsePi() {
        return ScanPi() && ToSink([&] { return _sink.ProcessingInstruction(_target, _text); });
    }

    Sink& _sink;
};

// The text of the predefined entity whose name and ';' begin at `p`, with
// their length, or null.
inline const char* PredefinedAt(const char* p, const char* e, std::size_t& length) {
    const auto n = static_cast<std::size_t>(e - p);
    if (n >= 3 && p[1] == 't' && p[2] == ';') {
        length = 3;
        if (p[0] == 'l') return "<";
        if (p[0] == 'g') return ">";
        return nullptr;
    }
    if (n >= 4 && std::memcmp(p, "amp;", 4) == 0) {
        length = 4;
        return "&";
    }
    if (n >= 5) {
        length = 5;
        if (std::memcmp(p, "quot;", 5) == 0) return "\"";
        if (std::memcmp(p, "apos;", 5) == 0) return "'";
    }
    return nullptr;
}

template <class Sink>
bool DocumentParser<Sink>::Parse() {
    if (!_input.Start()) {
        // What the first bytes say is wrong lies at the very start.
        _error = _input.Error();
        _error.line = 1;
        _error.column = 1;
        _failed = true;
        return false;
    }
    if (!Fill()) return Fail(XmlMessage::DocumentEmpty);
    if (LookingAt("<?xml") && Ensure(6) && IsSpace(_p[5]) && !ParseXmlDeclaration()) return false;
    bool sawRoot = false;
    if (!ParseMisc(true, sawRoot)) return false;
    if (!sawRoot) return Fail(_anyMarkup ? XmlMessage::NoRootElement : XmlMessage::DocumentEmpty);
    if (!ParseContent()) return false;
    bool more = false;
    if (!ParseMisc(false, more) || _failed) return false;
    // The root element closed where it opened, in the document itself.
    KOVA_ASSERT(_open.Empty() && _frames.empty() && _entity == nullptr);
    return true;
}

template <class Sink>
bool DocumentParser<Sink>::ParseMisc(bool prolog, bool& sawRoot) {
    bool doctypeAllowed = prolog;
    for (;;) {
        SkipSpaces();
        if (!More()) return !_failed;
        if (*_p != '<' || !Ensure(2)) {
            return Fail(prolog ? XmlMessage::TextBeforeRoot : XmlMessage::TextAfterRoot);
        }
        _anyMarkup = true;
        const char next = _p[1];
        bool ok;
        if (next == '?') {
            ok = ParsePi();
        } else if (LookingAt("<!--")) {
            ok = ParseComment();
        } else if (doctypeAllowed && LookingAt("<!DOCTYPE")) {
            ok = ParseDoctype();
            doctypeAllowed = false;
        } else if (prolog && next != '!' && next != '/') {
            sawRoot = true;
            return true;
        } else {
            return Fail(prolog ? XmlMessage::MarkupBeforeRoot : XmlMessage::MarkupAfterRoot);
        }
        if (!ok) return false;
    }
}

template <class Sink>
bool DocumentParser<Sink>::ParseContent() {
    // At the root element's start tag, which the common shapes take too
    // when it has one of them. The window may have moved on: the offset
    // tells whether they took it. (An input error found while the prolog
    // looked ahead leaves nothing to read.)
    if (_failed) return false;
    const std::uint64_t root = _input.Offset(_p);
    if (!ParseCommonContent()) return false;
    if (_input.Offset(_p) == root && !ParseStartTag()) return false;
    while (!_open.Empty()) {
        if (_entity == nullptr) {
            if (!ParseCommonContent()) return false;
            if (_open.Empty()) break;
        }
        if (_p == _e && !Fill()) {
            if (_failed) return false;
            if (_entity != nullptr) {
                if (_open.Depth() != _entityDepth)
                    return Fail(XmlMessage::EntityEndsInsideElement, _entity->name);
                PopFrame();
                continue;
            }
            return Fail(XmlMessage::DocumentEndsInsideElement, _open.TopName(), std::to_string(OpenLine()));
        }
        const char c = *_p;
        bool ok = true;
        if (c == '<') {
            if (!Ensure(2)) return Fail(XmlMessage::EndAfterLt);
            switch (_p[1]) {
            case '/': ok = ParseEndTag(); break;
            case '?': ok = ParsePi(); break;
            case '!':
                if (LookingAt("<!--")) ok = ParseComment();
                else if (LookingAt("<![CDATA[")) ok = ParseCdata();
                else ok = Fail(XmlMessage::MarkupInContent);
                break;
            default: ok = ParseStartTag(); break;
            }
        } else if (c == '&') {
            ok = ParseReferenceInContent();
        } else {
            const char* s = _p;
            _p = FindTextStop(_p, _e);
            if (_p > s) {
                const std::string_view run(s, static_cast<std::size_t>(_p - s));
                ok = ToSink([&] { return _sink.Text(run); });
            }
            if (ok && _p < _e && *_p == ']') {
                if (LookingAt("]]>")) return Fail(XmlMessage::CdataEndInText);
                if (_failed) return false;
                ++_p;
                ok = ToSink([&] { return _sink.Text("]"); });
            }
        }
        if (!ok) return false;
    }
    return true;
}

// White space in the document's text: there, no other byte is at most a
// space (the input admits no other control character, and has made every
// carriage return a line feed).
inline const char* SkipBlanks(const char* p, const char* e) {
    while (p < e && static_cast<unsigned char>(*p) <= ' ') ++p;
    return p;
}

// The content of the document itself (not of an entity) in the shapes that
// most of it has: text without references, start tags of ASCII names whose
// attribute values need nothing replaced or normalized, end tags that repeat
// the open element's name exactly. The pointers are local, so they stay in
// registers across the sink's calls. At any other construct, and at the
// window's end, it stops with _p there, having given the sink nothing of
// it, for ParseContent's general code, which reports every error; a start
// tag is handed over between two attributes, where ParseAttributes goes on
// (its checks of unique names lie with the sink then, as they do there).
// Each event is given with the position the general code has at it, so
// that a refusal is reported at the same place.
template <class Sink>
bool DocumentParser<Sink>::ParseCommonContent() {
    // Inside the root element, or at its start tag.
    KOVA_ASSERT(_entity == nullptr && _frames.empty() && (!_open.Empty() || (_p < _e && *_p == '<')));
    const char* p = _p;
    const char* e = _e;
    // Where the window lies in the document's text, as an offset that a
    // position's address completes (see Input::Offset).
    std::uint64_t origin = _input.Offset(p) - reinterpret_cast<std::uintptr_t>(p);
    for (;;) {
        if (p == e) break;
        if (*p != '<') {
            const char* const s = p;
            p = FindTextStop(p, e);
            const std::string_view run(s, static_cast<std::size_t>(p - s));
            if (p > s && !ToSinkAt(p, [&] { return _sink.Text(run); })) return false;
            if (p == e || *p != '<') break;
        }
        if (e - p < 2) break;
        if (p[1] == '/') {
            const std::string_view open = _open.TopName();
            const std::size_t n = open.size();
            if (static_cast<std::size_t>(e - p) < n + 3 || p[n + 2] != '>' ||
                !SameBytes(open, std::string_view(p + 2, n)))
                break;
            p += n + 3;
            if (!ToSinkAt(p, [&] { return _sink.EndElement(); })) return false;
            if (!_open.Pop()) break;
            continue;
        }
        if (!Has(static_cast<unsigned char>(p[1]), kNameStart)) break;
        const char* nameEnd;
        if (e - p >= 17) {
            // Most names end within one load.
            const unsigned ends = AsciiNameEndsAt(p + 1);
            nameEnd = ends != 0 ? p + 1 + LowestSetBit(ends) : FindAsciiNameEnd(p + 17, e);
        } else {
            nameEnd = FindAsciiNameEnd(p + 2, e);
        }
        if (nameEnd == e || static_cast<unsigned char>(*nameEnd) >= 0x80) break;
        const std::string_view name(p + 1, static_cast<std::size_t>(nameEnd - p - 1));
        p = nameEnd;
        if (!ToSinkAt(p, [&] { return _sink.StartElement(name); })) return false;
        KOVA_ASSERT(origin + reinterpret_cast<std::uintptr_t>(p) == _input.Offset(p));
        if (!_open.PushInWindow(name, origin + reinterpret_cast<std::uintptr_t>(p))) {
            _p = p;
            return Fail(XmlMessage::OutOfMemory);
        }
        bool empty = false;
        const char* rest = nullptr;  // where ParseAttributes goes on, if it must
        if (!kTakesAttributeNames || _dtd.HasAttributeLists()) rest = p;
        while (rest == nullptr) {
            // The attribute [q, attributeEnd) = [valueBegin, valueEnd).
            const char* q = p;
            const char* attributeEnd = nullptr;
            const char* valueBegin = nullptr;
            const char* valueEnd = nullptr;
            // The usual shapes first: the tag's end, or one space, then
            // name="value" with the name, '=' and quote among the next
            // eighteen bytes, which one load classifies (and a short
            // value's end with them).
            if (e - p >= 19 && *p == '>') {
                ++p;
                break;
            }
            if (e - p >= 19 && *p == ' ' && Has(static_cast<unsigned char>(p[1]), kNameStart)) {
                q = p + 1;
                unsigned nameEnds;
                unsigned valueEnds;
                ClassifyForAttribute(q, nameEnds, valueEnds);
                const unsigned n = LowestSetBit(nameEnds | 0x10000u);  // at most 16
                if (q[n] == '=' && q[n + 1] == '"') {
                    const unsigned begin = n + 2;
                    const unsigned later = valueEnds >> begin;
                    const char* const end = later != 0 ? q + begin + LowestSetBit(later)
                                                       : FindValueEnd(q + (begin > 16 ? begin : 16), e, '"');
                    if (end != e && *end == '"') {
                        attributeEnd = q + n;
                        valueBegin = q + begin;
                        valueEnd = end;
                    }
                }
            }
            if (valueEnd == nullptr) {
                q = SkipBlanks(p, e);
                // The window's end and what starts no attribute both leave the
                // rest to ParseAttributes.
                if (q == e) {  // NOLINT(bugprone-branch-clone)
                    rest = p;
                    break;
                }
                if (*q == '>') {
                    p = q + 1;
                    break;
                }
                if (*q == '/') {
                    if (e - q < 2 || q[1] != '>') {
                        rest = p;
                    } else {
                        p = q + 2;
                        empty = true;
                    }
                    break;
                }
                if (q == p || !Has(static_cast<unsigned char>(*q), kNameStart)) {
                    rest = p;
                    break;
                }
                attributeEnd = FindAsciiNameEnd(q + 1, e);
                const char* r = SkipBlanks(attributeEnd, e);
                if (r == e || *r != '=') {
                    rest = p;
                    break;
                }
                r = SkipBlanks(r + 1, e);
                if (r == e || (*r != '"' && *r != '\'')) {
                    rest = p;
                    break;
                }
                valueBegin = r + 1;
                valueEnd = FindValueEnd(valueBegin, e, *r);
                if (valueEnd == e || *valueEnd != *r) {
                    rest = p;
                    break;
                }
            }
            if constexpr (kTakesAttributeNames) {
                // A name that goes on past ASCII ends at no '=' above.
                const std::string_view attribute(q, static_cast<std::size_t>(attributeEnd - q));
                const std::string_view value(valueBegin, static_cast<std::size_t>(valueEnd - valueBegin));
                bool repeated = false;
                if constexpr (kTakesNamedValues) {
                    // The value is read already and nothing between can
                    // fail: one call, whose refusal is reported after the
                    // value.
                    p = valueEnd + 1;
                    AttributeTaken taken = AttributeTaken::Refused;
                    if (!ToSinkAt(p, [&] {
                            taken = _sink.NamedAttribute(attribute, value);
                            return taken != AttributeTaken::Refused;
                        }))
                        return false;
                    repeated = taken == AttributeTaken::Repeated;
                } else if (!ToSinkAt(attributeEnd,
                                     [&] { return _sink.AttributeName(attribute, repeated); })) {
                    return false;
                }
                if (repeated) {
                    _p = attributeEnd;
                    return Fail(XmlMessage::AttributeTwice, attribute);
                }
                if constexpr (!kTakesNamedValues) {
                    p = valueEnd + 1;
                    if (!ToSinkAt(p, [&] { return _sink.AttributeValue(value); })) return false;
                }
            }
        }
        if (rest != nullptr) {
            _p = rest;
            if (!ParseAttributes()) return false;
            p = _p;
            e = _e;
            origin = _input.Offset(p) - reinterpret_cast<std::uintptr_t>(p);
            // The root element may have ended there.
            if (_open.Empty()) break;
        } else {
            if (!ToSinkAt(p, [&] { return _sink.EndAttributes(); })) return false;
            if (empty) {
                if (!ToSinkAt(p, [&] { return _sink.EndElement(); })) return false;
                if (!_open.Pop()) break;
            }
        }
    }
    _p = p;
    return true;
}

template <class Sink>
bool DocumentParser<Sink>::ParseStartTag() {
    ++_p;
    std::string_view name;
    if (!ScanName(name, XmlMessage::ExpectedElementName)) return false;
    const std::uint64_t at = _input.Offset(_frames.empty() ? _p : _frames.front().p);
    if (!ToSink([&] { return _sink.StartElement(name); })) return false;
    if (!_open.Push(name, at)) return Fail(XmlMessage::OutOfMemory);
    return ParseAttributes();
}

template <class Sink>
bool DocumentParser<Sink>::ParseAttributes() {
    const AttributeList* list = nullptr;
    if (_dtd.HasAttributeLists()) {
        const std::string_view name = _open.TopName();
        _name.assign(name.data(), name.size());
        list = _dtd.FindAttributes(_name);
    }
    // A sink that takes names apart checks them itself; defaults need the
    // parser's own record of the names given.
    const bool ownSet = !kTakesAttributeNames || list != nullptr;
    if (ownSet) _seen.Clear();
    bool empty = false;
    for (;;) {
        const bool spaced = SkipSpaces();
        if (!More()) return Fail(XmlMessage::StartTagNotClosed, _open.TopName());
        const char c = *_p;
        if (c == '>') {
            ++_p;
            break;
        }
        if (c == '/') {
            ++_p;
            if (!Expect('>', XmlMessage::ExpectedEmptyTagEnd)) return false;
            empty = true;
            break;
        }
        if (!spaced) return Fail(XmlMessage::AttributesNotSeparated);
        std::string_view attribute;
        if (!ScanName(attribute, XmlMessage::ExpectedAttributeName)) return false;
        if (ownSet) {
            // The set keeps its own copy: the name the sink gets, which the
            // window would not keep while the value is read.
            if (!_seen.Insert(attribute)) return Fail(XmlMessage::AttributeTwice, attribute);
            attribute = _seen.Last();
        } else if constexpr (kTakesAttributeNames) {
            bool repeated = false;
            if (!ToSink([&] { return _sink.AttributeName(attribute, repeated); })) return false;
            if (repeated) return Fail(XmlMessage::AttributeTwice, attribute);
        }
        SkipSpaces();
        if (!Expect('=', XmlMessage::ExpectedAttributeEquals)) return false;
        SkipSpaces();
        const AttributeDeclaration* declared = nullptr;
        if (list != nullptr) {
            _attributeName.assign(attribute.data(), attribute.size());
            declared = list->Find(_attributeName);
        }
        std::string_view value;
        if (!ParseAttributeValue(declared != nullptr && declared->tokenized, value)) return false;
        if (ownSet) {
            if (!ToSink([&] { return _sink.Attribute(attribute, value); })) return false;
        } else if constexpr (kTakesAttributeNames) {
            if (!ToSink([&] { return _sink.AttributeValue(value); })) return false;
        }
    }
    if (list != nullptr) {
        for (const std::size_t i : list->defaults) {
            KOVA_ASSERT(i < list->attributes.size() && list->attributes[i].hasDefault);
            const AttributeDeclaration& declared = list->attributes[i];
            if (_seen.Contains(declared.name)) continue;
            if (!Charge(DefaultCharge(declared)) || !ToSink([&] { return GiveDefault(declared); }))
                return false;
        }
    }
    if (!ToSink([&] { return _sink.EndAttributes(); })) return false;
    if (empty) {
        if (!ToSink([&] { return _sink.EndElement(); })) return false;
        _open.Pop();
    }
    return true;
}

template <class Sink>
bool DocumentParser<Sink>::ParseEndTag() {
    _p += 2;
    std::string_view name;
    if (!ScanName(name, XmlMessage::ExpectedEndTagName)) return false;
    const bool crossesEntity = _entity != nullptr && _open.Depth() <= _entityDepth;
    const bool matches = SameBytes(_open.TopName(), name);
    // Kept for the message only: the window may move before it is needed.
    if (crossesEntity || !matches) _name.assign(name.data(), name.size());
    SkipSpaces();
    if (!Expect('>', XmlMessage::ExpectedEndTagEnd)) return false;
    if (crossesEntity) return Fail(XmlMessage::EndTagCrossesEntity, _name, _entity->name);
    if (!matches) return Fail(XmlMessage::EndTagMismatch, _name, _open.TopName(), std::to_string(OpenLine()));
    if (!ToSink([&] { return _sink.EndElement(); })) return false;
    _open.Pop();
    return true;
}

template <class Sink>
bool DocumentParser<Sink>::ParseReferenceInContent() {
    ++_p;
    // The predefined entities, whole in the window, need no name scanned.
    std::size_t length = 0;
    if (const char* text = PredefinedAt(_p, _e, length)) {
        _p += length;
        return ToSink([&] { return _sink.Text(text); });
    }
    if (!More()) return Fail(XmlMessage::ExpectedReference);
    if (*_p == '#') {
        ++_p;
        std::uint32_t code;
        if (!ScanCharReference(code)) return false;
        char buffer[4];
        const std::string_view text(buffer, EncodeUtf8(code, buffer));
        return ToSink([&] { return _sink.Text(text); });
    }
    Entity* entity;
    const char* predefined;
    if (!ParseEntityReference(entity, predefined)) return false;
    if (predefined != nullptr) return ToSink([&] { return _sink.Text(predefined); });
    if (entity == nullptr) return true;
    if (entity->markup) return PushEntity(*entity);
    // Plain text needs no parsing.
    if (entity->open) return Fail(XmlMessage::EntityRefersToItself, entity->name);
    return Charge(entity->text.size()) &&
           (entity->text.empty() || ToSink([&] { return _sink.Text(entity->text); }));
}

template <class Sink>
bool DocumentParser<Sink>::ParseCdata() {
    _p += 9;
    for (;;) {
        const char* s = _p;
        _p = Skip(_p, _e, [&](char c) { return c != ']'; });
        if (_p > s) {
            const std::string_view run(s, static_cast<std::size_t>(_p - s));
            if (!ToSink([&] { return _sink.Text(run); })) return false;
        }
        if (_p == _e) {
            if (!Fill()) return Fail(XmlMessage::CdataNotClosed);
            continue;
        }
        if (LookingAt("]]>")) {
            _p += 3;
            return true;
        }
        if (_failed) return false;
        ++_p;
        if (!ToSink([&] { return _sink.Text("]"); })) return false;
    }
}

}  // namespace qel_detail::xml
