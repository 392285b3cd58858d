// Internal: what the parser keeps of a document type declaration (the
// entities and the attribute lists of the internal subset) and the set of
// attribute names that makes the uniqueness check of a start tag linear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel_detail::xml {

struct Entity {
    std::string name;
    std::string text;  // replacement text; empty for external ones
    bool parameter = false;
    bool external = false;
    bool unparsed = false;  // has an NDATA notation
    bool markup = false;    // text holds '<' or '&': it must be parsed, not just copied
    bool open = false;      // being expanded: a reference now would recurse
};

struct AttributeDeclaration {
    std::string name;
    bool tokenized = false;  // any type but CDATA: values are trimmed and spaces collapsed
    bool hasDefault = false;
    std::string value;  // the default, normalized
};

struct AttributeList {
    std::vector<AttributeDeclaration> attributes;
    std::unordered_map<std::string, std::size_t> index;
    bool anyDefault = false;
    bool anyTokenized = false;

    const AttributeDeclaration* Find(const std::string& name) const;
};

class Dtd {
public:
    // Null when not declared.
    Entity* FindGeneral(const std::string& name);
    Entity* FindParameter(const std::string& name);
    // The first declaration of a name binds; a later one gives null.
    Entity* Declare(const std::string& name, bool parameter);

    const AttributeList* FindAttributes(const std::string& element) const;
    AttributeList& AttributesOf(const std::string& element);
    bool HasAttributeLists() const noexcept { return !_attributes.empty(); }

    bool present = false;
    bool externalSubset = false;  // named, never read
    bool parameterReferences = false;
    // Declarations after a parameter entity that is not read are parsed but
    // not taken, unless the document is standalone.
    bool skipping = false;

private:
    std::unordered_map<std::string, Entity> _general;
    std::unordered_map<std::string, Entity> _parameter;
    std::unordered_map<std::string, AttributeList> _attributes;
};

// The attribute names of one start tag. Few attributes are compared one by
// one; beyond that an open-addressing table keeps every check constant.
class AttributeSet {
public:
    void Clear();
    // False when `name` is there already.
    bool Insert(std::string_view name);
    bool Contains(std::string_view name) const;

private:
    static constexpr std::size_t kLinearLimit = 8;
    std::string_view At(std::size_t i) const;
    std::size_t Probe(std::string_view name, std::uint64_t hash) const;
    void Rehash();

    std::string _chars;
    std::vector<std::size_t> _ends;     // end offset of each name in _chars
    std::vector<std::uint32_t> _slots;  // index + 1, 0 for empty
};

}  // namespace qel_detail::xml
