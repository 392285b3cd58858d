/*
 * Looks up declared entities and attribute lists by name, and holds the hashed half of the set
 * that finds repeated attribute names. The set begins with plain comparison in its header; the
 * insertion after the eighth name comes here, hashes the earlier names and builds the table, which
 * then serves until Clear. Names, end offsets and hashes share one index, and a slot refers to it,
 * so they have to grow together.
 */
#include "XmlDtd.h"

#include "Bytes.h"

#include <new>

namespace qel_detail::xml {

std::uint64_t AttributeSet::ProbeSteps() const noexcept {
    const std::size_t mask = _slots.size() - 1;
    std::uint64_t steps = 0;
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        // The mask makes the distance wrap: in 64 slots, a name that belongs at 62 and sits at 1
        // counts 3 steps.
        if (_slots[i] != 0) steps += (i - _hashes[(_slots[i] & 0xFFFFFFFFu) - 1]) & mask;
    }
    return steps;
}

const AttributeDeclaration* AttributeList::Find(const CountedString& name) const {
    const auto it = index.find(name);
    return it == index.end() ? nullptr : &attributes[it->second];
}

Entity* Dtd::FindGeneral(const CountedString& name) {
    // Stays correct because Declare never replaces an entry. Names not found are not remembered.
    if (_lastGeneral != nullptr && SameBytes(_lastGeneral->name, name)) return _lastGeneral;
    const auto it = _general.find(name);
    if (it == _general.end()) return nullptr;
    _lastGeneral = &it->second;
    return _lastGeneral;
}

Entity* Dtd::FindParameter(const CountedString& name) {
    const auto it = _parameter.find(name);
    return it == _parameter.end() ? nullptr : &it->second;
}

Entity* Dtd::Declare(const CountedString& name, bool parameter) {
    // Two maps, so a general and a parameter entity may share a name.
    auto& map = parameter ? _parameter : _general;
    const auto [it, inserted] = map.try_emplace(name);
    if (!inserted) return nullptr;
    it->second.name = name;
    it->second.parameter = parameter;
    return &it->second;
}

const AttributeList* Dtd::FindAttributes(const CountedString& element) const {
    const auto it = _attributes.find(element);
    return it == _attributes.end() ? nullptr : &it->second;
}

AttributeList& Dtd::AttributesOf(const CountedString& element) {
    // Creates an empty list on first use, after which HasAttributeLists is true; FindAttributes
    // creates nothing.
    return _attributes[element];
}

std::size_t AttributeSet::Probe(std::string_view name, std::uint64_t hash) const {
    // The table must not be empty, and its size must be a power of two. The search ends because
    // Rehash keeps at least half of the slots free.
    const std::size_t mask = _slots.size() - 1;
    const std::uint64_t high = hash & 0xFFFFFFFF00000000ull;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    for (;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = _slots[slot];
        if (entry == 0) return slot;
        if ((entry & 0xFFFFFFFF00000000ull) == high &&
            SameBytes(At(static_cast<std::size_t>(entry & 0xFFFFFFFFu) - 1), name))
            return slot;
    }
}

void AttributeSet::Rehash() {
    // Nine names get 64 slots; the 33rd needs 66, so the size doubles to 128.
    std::size_t size = 64;
    while (size < _ends.size() * 2) size *= 2;
    _slots.assign(size, 0);
    // The names are distinct: each goes to the first empty slot, and only
    // the stored hashes are read, never a name.
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < _hashes.size(); ++i) {
        std::size_t slot = static_cast<std::size_t>(_hashes[i]) & mask;
        while (_slots[slot] != 0) slot = (slot + 1) & mask;
        _slots[slot] = Slot(_hashes[i], i);
    }
}

bool AttributeSet::InsertHashed(std::string_view name) {
    const std::uint64_t hash = Hash(name);
    std::size_t slot = 0;
    if (_slots.empty()) {
        // The names so far were compared one by one: hash them once.
        if (FindLinear(name)) return false;
        // Must run before the new name is added, or its hash would be stored twice and the indexes
        // would shift.
        for (std::size_t i = 0; i < _ends.size(); ++i) _hashes.push_back(Hash(At(i)));
    } else {
        slot = Probe(name, hash);
        if (_slots[slot] != 0) return false;
    }
    // More than a slot can number: the parse fails as out of memory.
    if (_ends.size() >= 0xFFFFFFFEu) throw std::bad_alloc();
    _chars.append(name.data(), name.size());
    _ends.push_back(_chars.size());
    _hashes.push_back(hash);
    // Rehash also places the new name, whose hash was just stored. The slot found by Probe belongs
    // to the old table and is used only when that table stays.
    if (_slots.empty() || _ends.size() * 2 > _slots.size()) {
        Rehash();
    } else {
        _slots[slot] = Slot(hash, _ends.size() - 1);
    }
    return true;
}

}  // namespace qel_detail::xml
