// The document type declaration: its external identifier (recorded, never
// read) and the internal subset, whose declarations are all checked and
// whose entities and attribute lists are kept.
#include "Assert.h"
#include "XmlDocumentParserBase.h"
#include "XmlScanners.h"

#include <cstring>

namespace qel_detail::xml {

// Parses a document type declaration by recursive descent over the text between _p and _e.
// ParseDoctype drives ParseInternalSubset, which passes markup to ParseMarkupDeclaration and from
// there to a method for its kind; entities and attribute lists end up in _dtd. A parameter entity
// is read by pushing a frame over the current text, and _declarationFrames marks the depth at
// which the current declaration began, so StartDeclaration must run before its other steps.
// SkipDeclSpaces, used between tokens, also enters referenced entities and pops ended ones. Once
// _dtd.skipping is set, later entity and attribute declarations are still checked but not stored.
bool DocumentParserBase::SkipDeclSpaces() {
    // A declaration never reads out of the frames it began in.
    KOVA_ASSERT(_frames.size() >= _declarationFrames);
    bool any = false;
    for (;;) {
        if (SkipSpaces()) any = true;
        if (_failed) return false;
        if (_p == _e && _frames.size() > _declarationFrames) {
            // A parameter entity read inside this declaration ended: its
            // text counts as surrounded by spaces.
            PopFrame();
            any = true;
            continue;
        }
        // A percent sign followed by a space is not a reference but the marker in "<!ENTITY %
        // name", so it is left for ParseEntityDeclaration to take. In "%name;" the next character
        // is no space and the reference is handled here.
        if (_p < _e && *_p == '%' && Ensure(2) && !IsSpace(_p[1])) {
            if (!InParameterEntity()) return Fail(XmlMessage::ParameterReferenceInDeclaration);
            ++_p;
            Entity* entity;
            if (!ParseParameterReference(entity)) return false;
            if (entity != nullptr && !PushEntity(*entity)) return false;
            any = true;
            continue;
        }
        return any;
    }
}

bool DocumentParserBase::RequireDeclSpaces(XmlMessage missing) {
    return SkipDeclSpaces() || Fail(missing);
}

// The size covers the whole opener, not just the word: 9 for "<!ELEMENT", 8 for "<!ENTITY", 10 for
// "<!NOTATION". The opener must already be matched, since it is stepped over without a look.
bool DocumentParserBase::StartDeclaration(std::size_t keywordSize, XmlMessage missing) {
    // The mark is set before the first spaces are skipped, because a reference among them already
    // pushes a frame that must count as inside this declaration.
    _declarationFrames = _frames.size();
    _p += keywordSize;
    return RequireDeclSpaces(missing);
}

// Only resolves the reference; pushing the entity is left to the caller. True with a null entity
// means that parsing goes on as if the reference were not there.
bool DocumentParserBase::ParseParameterReference(Entity*& entity) {
    // At the character after '%'. Gives null for an entity that is not
    // read, after which declarations are no longer taken unless the
    // document is standalone.
    entity = nullptr;
    if (!ScanName(_reference, XmlMessage::ExpectedParameterEntityName) ||
        !Expect(';', XmlMessage::ExpectedParameterReferenceEnd))
        return false;
    _dtd.parameterReferences = true;
    Entity* found = _dtd.FindParameter(_reference);
    if (found == nullptr || found->external) {
        // An undeclared entity is an error only in a standalone document; elsewhere it just stops
        // later declarations from being kept. An external entity is passed over in both cases, and
        // in a standalone document it leaves skipping as it was.
        if (found == nullptr && _standalone) return Fail(XmlMessage::ParameterEntityNotDeclared, _reference);
        if (!_standalone) _dtd.skipping = true;
        return true;
    }
    entity = found;
    return true;
}

bool DocumentParserBase::ParseDoctype() {
    if (!StartDeclaration(9, XmlMessage::SpaceAfterDoctypeKeyword)) return false;
    if (!ScanName(_name, XmlMessage::ExpectedDoctypeName)) return false;
    // The space after the name is optional before '[' or '>', as in "<!DOCTYPE a[", but required
    // before an external identifier. So it is remembered here and judged once the next token is
    // known.
    const bool spaced = SkipDeclSpaces();
    if (LookingAt("SYSTEM") || LookingAt("PUBLIC")) {
        if (!spaced) return Fail(XmlMessage::SpaceBeforeExternalId);
        if (!ParseExternalId(false)) return false;
        // Only the fact that an external identifier was given is kept; ParseExternalId drops the
        // literals.
        _dtd.externalSubset = true;
        SkipDeclSpaces();
    }
    // The optional space skips above ignore their result, and false from them can mean either no
    // space or a failure, so a failure is caught here before more text is looked at.
    if (_failed) return false;
    if (More() && *_p == '[') {
        ++_p;
        if (!ParseInternalSubset()) return false;
        _declarationFrames = 0;
        SkipDeclSpaces();
    }
    return Expect('>', XmlMessage::ExpectedDoctypeEnd);
}

bool DocumentParserBase::ParseInternalSubset() {
    for (;;) {
        // Marked anew on each turn, because the loop itself pushes and pops entity frames between
        // declarations.
        _declarationFrames = _frames.size();
        SkipSpaces();
        if (!More()) {
            if (_failed) return false;
            // Running out of text inside an entity only means a return to the text that referred
            // to it. Running out in the document's own text means that the subset was never
            // closed.
            if (_entity != nullptr) {
                PopFrame();
                continue;
            }
            return Fail(XmlMessage::InternalSubsetNotClosed);
        }
        const char c = *_p;
        if (c == ']') {
            if (_entity != nullptr) return Fail(XmlMessage::ParameterEntityEndsSubset);
            ++_p;
            return true;
        }
        bool ok;
        // Between declarations a parameter reference is allowed in the document's own text too,
        // unlike inside a declaration, where SkipDeclSpaces accepts it only within a parameter
        // entity.
        if (c == '%') {
            ++_p;
            Entity* entity;
            ok = ParseParameterReference(entity) && (entity == nullptr || PushEntity(*entity));
        } else if (c == '<') {
            ok = ParseMarkupDeclaration();
        } else {
            ok = Fail(XmlMessage::ExpectedMarkupDeclarationInSubset);
        }
        if (!ok) return false;
    }
}

bool DocumentParserBase::ParseMarkupDeclaration() {
    if (!Ensure(2)) return Fail(XmlMessage::ExpectedMarkupDeclaration);
    if (_p[1] == '?') return ScanPi();
    if (LookingAt("<!--")) return ScanComment();
    if (LookingAt("<!ELEMENT")) return ParseElementDeclaration();
    if (LookingAt("<!ATTLIST")) return ParseAttlistDeclaration();
    if (LookingAt("<!ENTITY")) return ParseEntityDeclaration();
    if (LookingAt("<!NOTATION")) return ParseNotationDeclaration();
    // LookingAt gives false both for other text and when reading failed, so the failure is ruled
    // out before the markup itself is blamed.
    if (_failed) return false;
    if (LookingAt("<![")) return Fail(XmlMessage::ConditionalSectionInSubset);
    return Fail(XmlMessage::ExpectedMarkupDeclaration);
}

bool DocumentParserBase::ParseElementDeclaration() {
    if (!StartDeclaration(9, XmlMessage::SpaceAfterElementKeyword)) return false;
    // _name also took the document type's name in ParseDoctype, so that name does not outlast an
    // element or notation declaration in the subset.
    if (!ScanName(_name, XmlMessage::ExpectedElementName) ||
        !RequireDeclSpaces(XmlMessage::SpaceAfterElementName))
        return false;
    if (!ParseContentModel()) return false;
    SkipDeclSpaces();
    return Expect('>', XmlMessage::ExpectedElementDeclarationEnd);
}

// Checks the shape of the model and keeps nothing of it. Names in it go to _attributeName, which
// serves as scratch space here.
bool DocumentParserBase::ParseContentModel() {
    if (SkipLiteral("EMPTY") || SkipLiteral("ANY")) return true;
    if (_failed) return false;
    if (!Expect('(', XmlMessage::ExpectedContentSpec)) return false;
    SkipDeclSpaces();
    if (SkipLiteral("#PCDATA")) {
        bool names = false;
        for (;;) {
            SkipDeclSpaces();
            if (More() && *_p == ')') {
                ++_p;
                // "(#PCDATA)" may stand with or without the star, but once a name was listed, as
                // in "(#PCDATA|a)*", the star is required.
                if (More() && *_p == '*') {
                    ++_p;
                } else if (names) {
                    return Fail(XmlMessage::MixedContentNotStarred);
                }
                return !_failed;
            }
            if (!Expect('|', XmlMessage::ExpectedMixedSeparator)) return false;
            SkipDeclSpaces();
            if (!ScanName(_attributeName, XmlMessage::ExpectedMixedName)) return false;
            names = true;
        }
    }
    // Element content: groups nest on a stack of their separators, so that
    // no nesting depth can exhaust the call stack.
    CountedString groups(1, '\0');
    // The modifier must follow its name or parenthesis directly, so no spaces are skipped before
    // it.
    auto modifier = [&] {
        if (More() && (*_p == '?' || *_p == '*' || *_p == '+')) ++_p;
    };
    // The outer loop expects a name or an opening parenthesis, the inner one a separator or a
    // closing one. For "(a,(b|c)*)" the stack starts with one empty entry; the comma after a fills
    // it, the inner parenthesis pushes a second, which becomes '|', and the two closings pop both,
    // which ends the model.
    for (;;) {
        SkipDeclSpaces();
        if (More() && *_p == '(') {
            ++_p;
            groups += '\0';
            continue;
        }
        if (!ScanName(_attributeName, XmlMessage::ExpectedContentParticle)) return false;
        modifier();
        for (;;) {
            SkipDeclSpaces();
            if (!More()) return Fail(XmlMessage::ContentModelNotClosed);
            const char c = *_p;
            if (c == ')') {
                ++_p;
                groups.pop_back();
                modifier();
                if (groups.empty()) return !_failed;
                continue;
            }
            if (c != '|' && c != ',') return Fail(XmlMessage::ExpectedContentSeparator);
            // The first separator of a group binds the rest of it: in "(a,b|c)" the entry is ','
            // when '|' arrives, which fails. A nested group has its own entry, so "(a,(b|c))"
            // passes.
            if (groups.back() != '\0' && groups.back() != c) return Fail(XmlMessage::ContentSeparatorsMixed);
            groups.back() = c;
            ++_p;
            break;
        }
    }
}

bool DocumentParserBase::ParseAttlistDeclaration() {
    if (!StartDeclaration(9, XmlMessage::SpaceAfterAttlistKeyword)) return false;
    CountedString element;
    if (!ScanName(element, XmlMessage::ExpectedElementName)) return false;
    // Decided once for the whole declaration: with a null list each definition is still parsed and
    // checked, and a reference further on that sets skipping does not stop this list from being
    // filled.
    AttributeList* list = _dtd.skipping ? nullptr : &_dtd.AttributesOf(element);
    CountedString name;
    CountedString token;
    for (;;) {
        const bool spaced = SkipDeclSpaces();
        if (!More()) return Fail(XmlMessage::AttlistNotClosed);
        if (*_p == '>') {
            ++_p;
            return true;
        }
        if (!spaced) return Fail(XmlMessage::SpaceBeforeAttributeDefinition);
        if (!ScanName(name, XmlMessage::ExpectedAttributeName) ||
            !RequireDeclSpaces(XmlMessage::SpaceAfterAttributeName))
            return false;
        bool tokenized = true;
        // Longer keywords are tried before those they begin with, IDREFS before IDREF before ID,
        // so that a short one cannot take the front of a longer one and leave its tail unread. Of
        // the type, only whether it is CDATA is kept.
        if (SkipLiteral("CDATA")) {
            tokenized = false;
        } else if (SkipLiteral("IDREFS") || SkipLiteral("IDREF") || SkipLiteral("ID") ||
                   SkipLiteral("ENTITIES") || SkipLiteral("ENTITY") || SkipLiteral("NMTOKENS") ||
                   SkipLiteral("NMTOKEN")) {
        } else if (const bool notation = SkipLiteral("NOTATION"); notation || (More() && *_p == '(')) {
            if (notation && !RequireDeclSpaces(XmlMessage::SpaceAfterNotationType)) return false;
            if (!Expect('(', XmlMessage::ExpectedValueListStart)) return false;
            for (;;) {
                SkipDeclSpaces();
                // A notation list holds names, while a plain enumeration holds name tokens, which
                // may start with characters that a name may not, such as a digit.
                if (!(notation ? ScanName(token, XmlMessage::ExpectedNotationName) : ScanNmtoken(token)))
                    return false;
                SkipDeclSpaces();
                if (More() && *_p == ')') {
                    ++_p;
                    break;
                }
                if (!Expect('|', XmlMessage::ExpectedValueListSeparator)) return false;
            }
        } else {
            return Fail(XmlMessage::ExpectedAttributeType, name);
        }
        if (!RequireDeclSpaces(XmlMessage::SpaceAfterAttributeType)) return false;
        bool hasDefault = false;
        std::size_t expanded = 0;
        std::string_view value;
        if (SkipLiteral("#REQUIRED") || SkipLiteral("#IMPLIED")) {
        } else {
            // A fixed value is read and stored like an ordinary default; that it was fixed is not
            // recorded.
            if (SkipLiteral("#FIXED") && !RequireDeclSpaces(XmlMessage::SpaceAfterFixed)) return false;
            // How far _expanded moves while the value is parsed is stored with the declaration as
            // the share of this default.
            const std::uint64_t before = _expanded;
            if (_failed || !ParseAttributeValue(tokenized, value)) return false;
            expanded = static_cast<std::size_t>(_expanded - before);
            hasDefault = true;
        }
        if (_failed) return false;
        // The first definition of an attribute binds, and repeats are checked but dropped. The
        // index and the defaults list store positions, so both are filled before the push: the
        // second attribute kept gets position 1 while the list still holds one element.
        if (list != nullptr && list->index.find(name) == list->index.end()) {
            list->index.emplace(name, list->attributes.size());
            AttributeDeclaration declaration;
            declaration.name = name;
            declaration.tokenized = tokenized;
            declaration.hasDefault = hasDefault;
            declaration.value.assign(value.data(), value.size());
            declaration.expanded = expanded;
            if (hasDefault) list->defaults.push_back(list->attributes.size());
            list->attributes.push_back(std::move(declaration));
        }
    }
}

bool DocumentParserBase::ParseEntityDeclaration() {
    // A declaration is taken or not as things stand where it begins: an
    // unread parameter entity in its own value stops only the ones after.
    const bool skipping = _dtd.skipping;
    if (!StartDeclaration(8, XmlMessage::SpaceAfterEntityKeyword)) return false;
    bool parameter = false;
    if (More() && *_p == '%') {
        ++_p;
        parameter = true;
        if (!RequireDeclSpaces(XmlMessage::SpaceAfterPercent)) return false;
    }
    CountedString name;
    if (!ScanName(name, XmlMessage::ExpectedEntityDeclarationName) ||
        !RequireDeclSpaces(XmlMessage::SpaceAfterEntityName))
        return false;
    CountedString text;
    bool external = false;
    bool unparsed = false;
    if (More() && (*_p == '"' || *_p == '\'')) {
        if (!ParseEntityValue(text)) return false;
    } else {
        if (_failed || !ParseExternalId(false)) return false;
        external = true;
        const bool spaced = SkipDeclSpaces();
        if (LookingAt("NDATA")) {
            if (!spaced) return Fail(XmlMessage::SpaceBeforeNdata);
            // Only general entities may be unparsed, so NDATA after a parameter entity's
            // identifier is an error.
            if (parameter) return Fail(XmlMessage::UnparsedParameterEntity);
            _p += 5;
            if (!RequireDeclSpaces(XmlMessage::SpaceAfterNdata) ||
                !ScanName(_attributeName, XmlMessage::ExpectedNotationName))
                return false;
            unparsed = true;
        }
    }
    SkipDeclSpaces();
    if (!Expect('>', XmlMessage::ExpectedEntityDeclarationEnd)) return false;
    // The predefined entities keep their meaning whatever a document says.
    static const char* const kPredefined[] = {"lt", "gt", "amp", "apos", "quot"};
    // Tested only after the closing '>', so a malformed redeclaration of a predefined name still
    // fails. Parameter entities are exempt, as their names live apart from those of general
    // entities.
    if (!parameter) {
        for (const char* p : kPredefined) {
            if (name == p) return true;
        }
    }
    if (skipping) return true;
    Entity* entity = _dtd.Declare(name, parameter);
    if (entity == nullptr) return true;  // the first declaration binds
    entity->external = external;
    entity->unparsed = unparsed;
    // Text that parses to itself is copied where it is used; anything else,
    // "]]>" included, which content may not hold, is parsed there.
    entity->markup =
        text.find_first_of("<&") != CountedString::npos || text.find("]]>") != CountedString::npos;
    // Moved last, because the markup test above still needs the text.
    entity->text = std::move(text);
    return true;
}

// Builds the replacement text: parameter entities and character references are expanded now,
// general references are copied. Must be called at the opening quote.
bool DocumentParserBase::ParseEntityValue(CountedString& out) {
    const char quote = *_p++;
    Entity* const base = _entity;
    out.clear();
    for (;;) {
        const char* s = _p;
        _p = Skip(_p, _e, [&](char c) { return c != quote && c != '%' && c != '&'; });
        // The run is copied out before any refill, since Input::Fill moves the unread text to the
        // front of its window.
        out.append(s, static_cast<std::size_t>(_p - s));
        if (_p == _e) {
            if (_entity != base) {
                PopFrame();
                continue;
            }
            if (!Fill()) return Fail(XmlMessage::EntityValueNotClosed);
            continue;
        }
        const char c = *_p++;
        if (c == quote) {
            // Only a quote in the frame where the value began closes it. One that comes from an
            // expanded parameter entity is ordinary text.
            if (_entity == base) return true;
            out += c;
        } else if (c == '%') {
            if (!InParameterEntity()) return Fail(XmlMessage::ParameterReferenceInEntityValue);
            Entity* entity;
            if (!ParseParameterReference(entity)) return false;
            if (entity != nullptr && !PushEntity(*entity)) return false;
        } else if (More() && *_p == '#') {
            ++_p;
            std::uint32_t code;
            // The character becomes part of the text at once, so "&#60;" stores '<', and
            // ParseEntityDeclaration then marks the entity as markup to be parsed where it is
            // used.
            if (!ScanCharReference(code)) return false;
            AppendUtf8(out, code);
        } else {
            // General entity references stay as written, to be expanded
            // where the entity is used.
            if (!ScanName(_reference, XmlMessage::ExpectedEntityName) ||
                !Expect(';', XmlMessage::ExpectedEntityReferenceEnd))
                return false;
            out += '&';
            out += _reference;
            out += ';';
        }
    }
}

// Takes the text as it stands: no reference is expanded, and the other kind of quote is plain
// content.
bool DocumentParserBase::ParseQuotedLiteral(CountedString& out, bool publicId) {
    if (!More() || (*_p != '"' && *_p != '\'')) return Fail(XmlMessage::ExpectedQuotedLiteral);
    const char quote = *_p++;
    out.clear();
    for (;;) {
        const char* s = _p;
        _p = Skip(_p, _e, [&](char c) { return c != quote; });
        out.append(s, static_cast<std::size_t>(_p - s));
        if (_p < _e) break;
        if (!Fill()) return Fail(XmlMessage::LiteralNotClosed);
    }
    ++_p;
    // The scan looks only for the closing quote, so the narrower set of characters for public
    // identifiers is checked on the finished text.
    if (publicId) {
        for (char c : out) {
            if (!Has(static_cast<unsigned char>(c), kPubidChar) || (c == '\'' && quote == '\''))
                return Fail(XmlMessage::PublicIdCharacter);
        }
    }
    return true;
}

// With publicIdAlone, which notations use, the system literal after a public identifier may be
// left out; otherwise PUBLIC needs both. The literals are checked and then discarded.
bool DocumentParserBase::ParseExternalId(bool publicIdAlone) {
    CountedString literal;
    if (SkipLiteral("SYSTEM")) {
        return RequireDeclSpaces(XmlMessage::SpaceAfterSystem) && ParseQuotedLiteral(literal, false);
    }
    if (!SkipLiteral("PUBLIC")) return Fail(XmlMessage::ExpectedExternalId);
    if (!RequireDeclSpaces(XmlMessage::SpaceAfterPublic) || !ParseQuotedLiteral(literal, true)) return false;
    if (publicIdAlone) {
        const bool spaced = SkipDeclSpaces();
        // Anything but a quote ends the identifier here and is left for the caller, with the
        // spaces before it already skipped. A quote starts a system literal, which needs a space
        // first, so PUBLIC "a""b" fails.
        if (!More() || (*_p != '"' && *_p != '\'')) return !_failed;
        if (!spaced) return Fail(XmlMessage::SpaceBeforeSystemLiteral);
        return ParseQuotedLiteral(literal, false);
    }
    return RequireDeclSpaces(XmlMessage::SpaceBeforeSystemLiteral) && ParseQuotedLiteral(literal, false);
}

// Notations are checked only; nothing about them is stored, and names that refer to them elsewhere
// are not looked up here.
bool DocumentParserBase::ParseNotationDeclaration() {
    if (!StartDeclaration(10, XmlMessage::SpaceAfterNotationKeyword)) return false;
    if (!ScanName(_name, XmlMessage::ExpectedNotationName) ||
        !RequireDeclSpaces(XmlMessage::SpaceAfterNotationName))
        return false;
    if (!ParseExternalId(true)) return false;
    SkipDeclSpaces();
    return Expect('>', XmlMessage::ExpectedNotationDeclarationEnd);
}

}  // namespace qel_detail::xml
