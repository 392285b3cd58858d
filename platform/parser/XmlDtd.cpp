#include "XmlDtd.h"

#include <cstring>
#include <new>

namespace qel_detail::xml {

std::uint64_t AttributeSet::Hash(std::string_view s) noexcept {
    // Whole words, then a full avalanche: names that differ only in their
    // last digits must still differ in both halves of the hash, the low
    // one picking the slot and the high one kept in it.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    if (n > 0) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

const AttributeDeclaration* AttributeList::Find(const std::string& name) const {
    const auto it = index.find(name);
    return it == index.end() ? nullptr : &attributes[it->second];
}

Entity* Dtd::FindGeneral(const std::string& name) {
    const auto it = _general.find(name);
    return it == _general.end() ? nullptr : &it->second;
}

Entity* Dtd::FindParameter(const std::string& name) {
    const auto it = _parameter.find(name);
    return it == _parameter.end() ? nullptr : &it->second;
}

Entity* Dtd::Declare(const std::string& name, bool parameter) {
    auto& map = parameter ? _parameter : _general;
    const auto [it, inserted] = map.try_emplace(name);
    if (!inserted) return nullptr;
    it->second.name = name;
    it->second.parameter = parameter;
    return &it->second;
}

const AttributeList* Dtd::FindAttributes(const std::string& element) const {
    const auto it = _attributes.find(element);
    return it == _attributes.end() ? nullptr : &it->second;
}

AttributeList& Dtd::AttributesOf(const std::string& element) {
    return _attributes[element];
}

std::size_t AttributeSet::Probe(std::string_view name, std::uint64_t hash) const {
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
    if (_slots.empty() || _ends.size() * 2 > _slots.size()) {
        Rehash();
    } else {
        _slots[slot] = Slot(hash, _ends.size() - 1);
    }
    return true;
}

}  // namespace qel_detail::xml
