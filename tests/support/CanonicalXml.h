// James Clark's canonical form of a parsed document, built from the
// parser's events: what the conformance suite's outputs hold and what the
// differential tests compare. Comments are left out; attributes are sorted
// by name in code point order; an empty element is written <a></a>.
#pragma once

#include "DocumentSink.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Appends `text` as the form's character data.
inline void AppendCanonicalText(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

// Writes the start tag of an element with its attributes, sorted.
inline void AppendCanonicalStartTag(std::string& out, std::string_view name,
                                    std::vector<std::pair<std::string, std::string>> attributes) {
    std::sort(attributes.begin(), attributes.end());
    out += '<';
    out += name;
    for (const auto& [attributeName, value] : attributes) {
        out += ' ';
        out += attributeName;
        out += "=\"";
        AppendCanonicalText(out, value);
        out += '"';
    }
    out += '>';
}

inline void AppendCanonicalPi(std::string& out, std::string_view target, std::string_view data) {
    out += "<?";
    out += target;
    out += ' ';
    out += data;
    out += "?>";
}

class CanonicalXmlSink final : public qel_detail::DocumentSink {
public:
    const std::string& Text() const { return _out; }

    bool StartElement(std::string_view name) override {
        _names.emplace_back(name);
        _attributes.clear();
        return true;
    }
    bool Attribute(std::string_view name, std::string_view value) override {
        _attributes.emplace_back(std::string(name), std::string(value));
        return true;
    }
    bool EndAttributes() override {
        AppendCanonicalStartTag(_out, _names.back(), std::move(_attributes));
        _attributes.clear();
        return true;
    }
    bool EndElement() override {
        _out += "</";
        _out += _names.back();
        _out += '>';
        _names.pop_back();
        return true;
    }
    bool Text(std::string_view text) override {
        AppendCanonicalText(_out, text);
        return true;
    }
    bool Comment(std::string_view) override { return true; }
    bool ProcessingInstruction(std::string_view target, std::string_view data) override {
        AppendCanonicalPi(_out, target, data);
        return true;
    }

private:
    std::string _out;
    std::vector<std::string> _names;
    std::vector<std::pair<std::string, std::string>> _attributes;
};
