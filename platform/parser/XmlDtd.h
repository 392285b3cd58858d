// Internal: what the parser keeps of a document type declaration (the
// entities and the attribute lists of the internal subset) and the set of
// attribute names that makes the uniqueness check of a start tag linear.
#pragma once

#include "Bytes.h"
#include "CountedAllocator.h"
#include "NameHash.h"
#include "XmlCharBuffer.h"
#include "XmlChars.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qel_detail::xml {

struct Entity {
    CountedString name;
    CountedString text;  // replacement text; empty for external ones
    bool parameter = false;
    bool external = false;
    bool unparsed = false;  // has an NDATA notation
    bool markup = false;    // holds '<', '&' or "]]>": parsed where it is used, not copied
    bool open = false;      // being expanded: a reference now would recurse
};

struct AttributeDeclaration {
    CountedString name;
    bool tokenized = false;  // any type but CDATA: values are trimmed and spaces collapsed
    bool hasDefault = false;
    CountedString value;  // the default, normalized
    // What entities added to the default when it was read: charged again
    // on each element that takes it (see DocumentParserBase::DefaultCharge).
    std::size_t expanded = 0;
    // What the sink keeps of the default, from its first use on (see
    // DocumentParser::GiveDefault): every element that takes the default
    // then refers to that one copy.
    mutable const void* stored = nullptr;
};

struct AttributeList {
    CountedVector<AttributeDeclaration> attributes;
    CountedNameMap<std::size_t> index;
    // The declarations with a default, in order: a start tag looks at these
    // alone, however many attributes the list declares without one.
    CountedVector<std::size_t> defaults;

    const AttributeDeclaration* Find(const CountedString& name) const;
};

class Dtd {
public:
    Dtd() = default;
    // It keeps a pointer into its own map.
    Dtd(const Dtd&) = delete;
    Dtd& operator=(const Dtd&) = delete;
    // Null when not declared.
    Entity* FindGeneral(const CountedString& name);
    Entity* FindParameter(const CountedString& name);
    // The first declaration of a name binds; a later one gives null.
    Entity* Declare(const CountedString& name, bool parameter);

    const AttributeList* FindAttributes(const CountedString& element) const;
    AttributeList& AttributesOf(const CountedString& element);
    bool HasAttributeLists() const noexcept { return !_attributes.empty(); }

    bool externalSubset = false;  // named, never read
    bool parameterReferences = false;
    // Declarations after a parameter entity that is not read are parsed but
    // not taken, unless the document is standalone.
    bool skipping = false;

private:
    CountedNameMap<Entity> _general;
    // The entity found last: a document refers to the same one over and
    // over, and the map's keyed hash costs more than a comparison. Entries
    // of the map stay where they are while it grows.
    Entity* _lastGeneral = nullptr;
    CountedNameMap<Entity> _parameter;
    CountedNameMap<AttributeList> _attributes;
};

// The attribute names of one start tag. Few attributes are compared one by
// one; beyond that an open-addressing table keeps every check constant. A
// slot holds the high half of its name's hash beside the name's index, so a
// probe reads one slot and touches a name only when the halves agree: on an
// element of a million attributes the table outgrows the caches, and each
// name looked at would be one more miss.
class AttributeSet {
public:
    void Clear() noexcept {
        _chars.clear();
        _ends.clear();
        _hashes.clear();
        _slots.clear();
    }
    // False when `name` is there already.
    bool Insert(std::string_view name) {
        if (_slots.empty() && _ends.size() < kLinearLimit) {
            if (FindLinear(name)) return false;
            _chars.append(name.data(), name.size());
            _ends.push_back(_chars.size());
            return true;
        }
        return InsertHashed(name);
    }
    bool Contains(std::string_view name) const {
        return _slots.empty() ? FindLinear(name) : _slots[Probe(name, Hash(name))] != 0;
    }
    // The name inserted last, valid until the next change.
    std::string_view Last() const { return At(_ends.size() - 1); }
    // For tests of the hash: the slots that finding every name passes over
    // before it reaches its own, summed (0 while names are compared one by
    // one).
    std::uint64_t ProbeSteps() const noexcept;

private:
    static constexpr std::size_t kLinearLimit = 8;
    std::uint64_t Hash(std::string_view name) const noexcept { return HashName(name, _key); }
    static std::uint64_t Slot(std::uint64_t hash, std::size_t index) noexcept {
        return (hash & 0xFFFFFFFF00000000ull) | (static_cast<std::uint64_t>(index) + 1);
    }
    std::string_view At(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : _ends[i - 1];
        return _chars.View(begin, _ends[i] - begin);
    }
    bool FindLinear(std::string_view name) const {
        for (std::size_t i = 0; i < _ends.size(); ++i) {
            if (SameBytes(At(i), name)) return true;
        }
        return false;
    }
    bool InsertHashed(std::string_view name);
    // The slot holding `name`, or the empty slot where it would go.
    std::size_t Probe(std::string_view name, std::uint64_t hash) const;
    void Rehash();

    // Drawn when the parser is made: a set is cleared, never made again,
    // between the start tags of a parse.
    const HashKey _key = CurrentHashKey();
    CharBuffer _chars;
    CountedVector<std::size_t> _ends;      // end offset of each name in _chars
    CountedVector<std::uint64_t> _hashes;  // hash of each name, once hashing began
    // High half of the hash, then index + 1 (0 for empty).
    CountedVector<std::uint64_t> _slots;
};

}  // namespace qel_detail::xml
