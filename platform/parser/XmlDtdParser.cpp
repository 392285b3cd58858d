// The document type declaration: its external identifier (recorded, never
// read) and the internal subset, whose declarations are all checked and
// whose entities and attribute lists are kept.
#include "XmlChars.h"
#include "XmlDocumentParser.h"

#include <cstring>

namespace qel_detail::xml {

bool DocumentParser::SkipDeclSpaces() {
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
        if (_p < _e && *_p == '%' && Ensure(2) && !IsSpace(_p[1])) {
            if (!InParameterEntity())
                return Syntax(
                    "Parameter entity references are not allowed inside declarations of the internal subset");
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

bool DocumentParser::RequireDeclSpaces(const char* where) {
    return SkipDeclSpaces() || (!_failed && Syntax(std::string("White space is required ") + where));
}

bool DocumentParser::StartDeclaration(std::size_t keywordSize, const char* where) {
    _declarationFrames = _frames.size();
    _p += keywordSize;
    return RequireDeclSpaces(where);
}

bool DocumentParser::ParseParameterReference(Entity*& entity) {
    // At the character after '%'. Gives null for an entity that is not
    // read, after which declarations are no longer taken unless the
    // document is standalone.
    entity = nullptr;
    if (!ScanName(_reference, "a parameter entity name after %") ||
        !Expect(';', "; at the end of the parameter entity reference"))
        return false;
    _dtd.parameterReferences = true;
    Entity* found = _dtd.FindParameter(_reference);
    if (found == nullptr || found->external) {
        if (found == nullptr && _standalone)
            return Syntax("The parameter entity " + _reference + " is not declared");
        if (!_standalone) _dtd.skipping = true;
        return true;
    }
    entity = found;
    return true;
}

bool DocumentParser::ParseDoctype() {
    if (!StartDeclaration(9, "after <!DOCTYPE")) return false;
    if (!ScanName(_name, "the name of the document type")) return false;
    _dtd.present = true;
    const bool spaced = SkipDeclSpaces();
    if (LookingAt("SYSTEM") || LookingAt("PUBLIC")) {
        if (!spaced) return Syntax("White space is required before the external identifier");
        if (!ParseExternalId(false)) return false;
        _dtd.externalSubset = true;
        SkipDeclSpaces();
    }
    if (_failed) return false;
    if (More() && *_p == '[') {
        ++_p;
        if (!ParseInternalSubset()) return false;
        _declarationFrames = 0;
        SkipDeclSpaces();
    }
    return Expect('>', "> at the end of the document type declaration");
}

bool DocumentParser::ParseInternalSubset() {
    for (;;) {
        _declarationFrames = _frames.size();
        SkipSpaces();
        if (!More()) {
            if (_failed) return false;
            if (_entity != nullptr) {
                PopFrame();
                continue;
            }
            return Syntax("The internal subset is not closed by ]");
        }
        const char c = *_p;
        if (c == ']') {
            if (_entity != nullptr) return Syntax("A parameter entity may not end the internal subset");
            ++_p;
            return true;
        }
        bool ok;
        if (c == '%') {
            ++_p;
            Entity* entity;
            ok = ParseParameterReference(entity) && (entity == nullptr || PushEntity(*entity));
        } else if (c == '<') {
            ok = ParseMarkupDeclaration();
        } else {
            ok = Syntax("Expected a markup declaration in the internal subset");
        }
        if (!ok) return false;
    }
}

bool DocumentParser::ParseMarkupDeclaration() {
    if (!Ensure(2)) return !_failed && Syntax("Expected a markup declaration");
    if (_p[1] == '?') return ParsePi(false);
    if (LookingAt("<!--")) return ParseComment(false);
    if (LookingAt("<!ELEMENT")) return ParseElementDeclaration();
    if (LookingAt("<!ATTLIST")) return ParseAttlistDeclaration();
    if (LookingAt("<!ENTITY")) return ParseEntityDeclaration();
    if (LookingAt("<!NOTATION")) return ParseNotationDeclaration();
    if (_failed) return false;
    if (LookingAt("<![")) return Syntax("Conditional sections are allowed only in the external subset");
    return !_failed && Syntax("Expected a markup declaration");
}

bool DocumentParser::ParseElementDeclaration() {
    if (!StartDeclaration(9, "after <!ELEMENT")) return false;
    if (!ScanName(_name, "an element name") || !RequireDeclSpaces("after the element name")) return false;
    if (!ParseContentModel()) return false;
    SkipDeclSpaces();
    return Expect('>', "> at the end of the element declaration");
}

bool DocumentParser::ParseContentModel() {
    if (SkipLiteral("EMPTY") || SkipLiteral("ANY")) return true;
    if (_failed) return false;
    if (!Expect('(', "EMPTY, ANY or ( in the element declaration")) return false;
    SkipDeclSpaces();
    if (SkipLiteral("#PCDATA")) {
        bool names = false;
        for (;;) {
            SkipDeclSpaces();
            if (More() && *_p == ')') {
                ++_p;
                if (More() && *_p == '*') {
                    ++_p;
                } else if (names) {
                    return !_failed && Syntax("Mixed content with element names must end with )*");
                }
                return !_failed;
            }
            if (!Expect('|', "| or ) in mixed content")) return false;
            SkipDeclSpaces();
            if (!ScanName(_attributeName, "an element name in mixed content")) return false;
            names = true;
        }
    }
    // Element content: groups nest on a stack of their separators, so that
    // no nesting depth can exhaust the call stack.
    std::string groups(1, '\0');
    auto modifier = [&] {
        if (More() && (*_p == '?' || *_p == '*' || *_p == '+')) ++_p;
    };
    for (;;) {
        SkipDeclSpaces();
        if (More() && *_p == '(') {
            ++_p;
            groups += '\0';
            continue;
        }
        if (!ScanName(_attributeName, "an element name or ( in the content model")) return false;
        modifier();
        for (;;) {
            SkipDeclSpaces();
            if (!More()) return !_failed && Syntax("The content model is not closed");
            const char c = *_p;
            if (c == ')') {
                ++_p;
                groups.pop_back();
                modifier();
                if (groups.empty()) return !_failed;
                continue;
            }
            if (c != '|' && c != ',') return Syntax("Expected |, , or ) in the content model");
            if (groups.back() != '\0' && groups.back() != c)
                return Syntax("A group of the content model may not mix | and ,");
            groups.back() = c;
            ++_p;
            break;
        }
    }
}

bool DocumentParser::ParseAttlistDeclaration() {
    if (!StartDeclaration(9, "after <!ATTLIST")) return false;
    std::string element;
    if (!ScanName(element, "an element name")) return false;
    AttributeList* list = _dtd.skipping ? nullptr : &_dtd.AttributesOf(element);
    std::string name;
    std::string token;
    for (;;) {
        const bool spaced = SkipDeclSpaces();
        if (!More()) return !_failed && Syntax("The attribute-list declaration is not closed");
        if (*_p == '>') {
            ++_p;
            return true;
        }
        if (!spaced) return Syntax("White space is required before an attribute definition");
        if (!ScanName(name, "an attribute name") || !RequireDeclSpaces("after the attribute name"))
            return false;
        bool tokenized = true;
        if (SkipLiteral("CDATA")) {
            tokenized = false;
        } else if (SkipLiteral("IDREFS") || SkipLiteral("IDREF") || SkipLiteral("ID") ||
                   SkipLiteral("ENTITIES") || SkipLiteral("ENTITY") || SkipLiteral("NMTOKENS") ||
                   SkipLiteral("NMTOKEN")) {
        } else if (const bool notation = SkipLiteral("NOTATION"); notation || (More() && *_p == '(')) {
            if (notation && !RequireDeclSpaces("after NOTATION")) return false;
            if (!Expect('(', "( to start the list of values")) return false;
            for (;;) {
                SkipDeclSpaces();
                if (!(notation ? ScanName(token, "a notation name") : ScanNmtoken(token))) return false;
                SkipDeclSpaces();
                if (More() && *_p == ')') {
                    ++_p;
                    break;
                }
                if (!Expect('|', "| or ) in the list of values")) return false;
            }
        } else {
            return !_failed && Syntax("Expected the type of the attribute " + name);
        }
        if (!RequireDeclSpaces("after the attribute type")) return false;
        bool hasDefault = false;
        std::string_view value;
        if (SkipLiteral("#REQUIRED") || SkipLiteral("#IMPLIED")) {
        } else {
            if (SkipLiteral("#FIXED") && !RequireDeclSpaces("after #FIXED")) return false;
            if (_failed || !ParseAttributeValue(tokenized, value)) return false;
            hasDefault = true;
        }
        if (_failed) return false;
        if (list != nullptr && list->index.find(name) == list->index.end()) {
            list->index.emplace(name, list->attributes.size());
            AttributeDeclaration declaration;
            declaration.name = name;
            declaration.tokenized = tokenized;
            declaration.hasDefault = hasDefault;
            declaration.value.assign(value.data(), value.size());
            list->attributes.push_back(std::move(declaration));
            list->anyDefault = list->anyDefault || hasDefault;
            list->anyTokenized = list->anyTokenized || tokenized;
        }
    }
}

bool DocumentParser::ParseEntityDeclaration() {
    if (!StartDeclaration(8, "after <!ENTITY")) return false;
    bool parameter = false;
    if (More() && *_p == '%') {
        ++_p;
        parameter = true;
        if (!RequireDeclSpaces("after % in the entity declaration")) return false;
    }
    std::string name;
    if (!ScanName(name, "an entity name") || !RequireDeclSpaces("after the entity name")) return false;
    std::string text;
    bool external = false;
    bool unparsed = false;
    if (More() && (*_p == '"' || *_p == '\'')) {
        if (!ParseEntityValue(text)) return false;
    } else {
        if (_failed || !ParseExternalId(false)) return false;
        external = true;
        const bool spaced = SkipDeclSpaces();
        if (LookingAt("NDATA")) {
            if (!spaced) return Syntax("White space is required before NDATA");
            if (parameter) return Syntax("A parameter entity cannot be unparsed");
            _p += 5;
            if (!RequireDeclSpaces("after NDATA") || !ScanName(_attributeName, "a notation name"))
                return false;
            unparsed = true;
        }
    }
    SkipDeclSpaces();
    if (!Expect('>', "> at the end of the entity declaration")) return false;
    // The predefined entities keep their meaning whatever a document says.
    static const char* const kPredefined[] = {"lt", "gt", "amp", "apos", "quot"};
    if (!parameter) {
        for (const char* p : kPredefined) {
            if (name == p) return true;
        }
    }
    if (_dtd.skipping) return true;
    Entity* entity = _dtd.Declare(name, parameter);
    if (entity == nullptr) return true;  // the first declaration binds
    entity->external = external;
    entity->unparsed = unparsed;
    entity->markup = text.find_first_of("<&") != std::string::npos;
    entity->text = std::move(text);
    return true;
}

bool DocumentParser::ParseEntityValue(std::string& out) {
    const char quote = *_p++;
    Entity* const base = _entity;
    out.clear();
    for (;;) {
        const char* s = _p;
        while (_p < _e && *_p != quote && *_p != '%' && *_p != '&') ++_p;
        out.append(s, static_cast<std::size_t>(_p - s));
        if (_p == _e) {
            if (_entity != base) {
                PopFrame();
                continue;
            }
            if (!Fill()) return !_failed && Syntax("The entity value is not closed");
            continue;
        }
        const char c = *_p++;
        if (c == quote) {
            if (_entity == base) return true;
            out += c;
        } else if (c == '%') {
            if (!InParameterEntity())
                return Syntax(
                    "Parameter entity references are not allowed in entity values of the internal subset");
            Entity* entity;
            if (!ParseParameterReference(entity)) return false;
            if (entity != nullptr && !PushEntity(*entity)) return false;
        } else if (More() && *_p == '#') {
            ++_p;
            std::uint32_t code;
            if (!ScanCharReference(code)) return false;
            AppendUtf8(out, code);
        } else {
            // General entity references stay as written, to be expanded
            // where the entity is used.
            if (!ScanName(_reference, "an entity name after &") ||
                !Expect(';', "; at the end of the entity reference"))
                return false;
            out += '&';
            out += _reference;
            out += ';';
        }
    }
}

bool DocumentParser::ParseQuotedLiteral(std::string& out, bool publicId) {
    if (!More() || (*_p != '"' && *_p != '\'')) return !_failed && Syntax("Expected a quoted literal");
    const char quote = *_p++;
    out.clear();
    for (;;) {
        const char* s = _p;
        while (_p < _e && *_p != quote) ++_p;
        out.append(s, static_cast<std::size_t>(_p - s));
        if (_p < _e) break;
        if (!Fill()) return !_failed && Syntax("The literal is not closed");
    }
    ++_p;
    if (publicId) {
        for (char c : out) {
            if (!Has(static_cast<unsigned char>(c), kPubidChar) || (c == '\'' && quote == '\''))
                return Syntax("The public identifier holds a character it may not hold");
        }
    }
    return true;
}

bool DocumentParser::ParseExternalId(bool publicIdAlone) {
    std::string literal;
    if (SkipLiteral("SYSTEM")) {
        return RequireDeclSpaces("after SYSTEM") && ParseQuotedLiteral(literal, false);
    }
    if (!SkipLiteral("PUBLIC")) return !_failed && Syntax("Expected SYSTEM or PUBLIC");
    if (!RequireDeclSpaces("after PUBLIC") || !ParseQuotedLiteral(literal, true)) return false;
    if (publicIdAlone) {
        const bool spaced = SkipDeclSpaces();
        if (!More() || (*_p != '"' && *_p != '\'')) return !_failed;
        if (!spaced) return Syntax("White space is required before the system literal");
        return ParseQuotedLiteral(literal, false);
    }
    return RequireDeclSpaces("before the system literal") && ParseQuotedLiteral(literal, false);
}

bool DocumentParser::ParseNotationDeclaration() {
    if (!StartDeclaration(10, "after <!NOTATION")) return false;
    if (!ScanName(_name, "a notation name") || !RequireDeclSpaces("after the notation name")) return false;
    if (!ParseExternalId(true)) return false;
    SkipDeclSpaces();
    return Expect('>', "> at the end of the notation declaration");
}

}  // namespace qel_detail::xml
