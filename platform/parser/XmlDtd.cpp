#include "XmlDtd.h"

namespace qel_detail::xml {

std::uint64_t AttributeSet::Hash(std::string_view s) noexcept {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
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
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    while (_slots[slot] != 0 && !SameBytes(At(_slots[slot] - 1), name)) slot = (slot + 1) & mask;
    return slot;
}

void AttributeSet::Rehash() {
    std::size_t size = 64;
    while (size < _ends.size() * 2) size *= 2;
    _slots.assign(size, 0);
    for (std::size_t i = 0; i < _ends.size(); ++i) {
        const std::string_view name = At(i);
        _slots[Probe(name, Hash(name))] = static_cast<std::uint32_t>(i + 1);
    }
}

bool AttributeSet::InsertHashed(std::string_view name) {
    if (_slots.empty()) {
        if (FindLinear(name)) return false;
    } else if (_slots[Probe(name, Hash(name))] != 0) {
        return false;
    }
    _chars.append(name.data(), name.size());
    _ends.push_back(_chars.size());
    if (_slots.empty() || _ends.size() * 2 > _slots.size()) {
        Rehash();
    } else {
        _slots[Probe(name, Hash(name))] = static_cast<std::uint32_t>(_ends.size());
    }
    return true;
}

}  // namespace qel_detail::xml
