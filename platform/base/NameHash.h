// Internal: the keyed hash of every table that a document's content can
// fill (names, attribute names, entities, and the tables found by address
// of what a document holds).
//
// A table that takes its slot from a hash anyone can compute can be filled
// with names that all want one slot, each costing a probe through all the
// others: a document of tens of thousands of such names then takes seconds
// instead of milliseconds. So the hash takes a secret key, drawn once per
// process from the system's random source, and is SipHash-1-3: a keyed
// function built so that, without the key, outputs cannot be told from
// random ones, and with no collisions known that hold whatever the key is;
// what timing may teach an attacker about some names' slots tells nothing
// of other names'. A keyed universal hash (multiply-shift and the like) is
// faster, but one collision it gives away yields many more. Faster
// multiply-and-mix hashes with a seed have published collision
// sets that hold for every seed, which defeats the point of a key. It costs
// a few nanoseconds more per name than an unkeyed multiply-and-shift hash:
// little, as names are short (one round per 8 bytes, three to finish) and
// the names a document repeats are mostly answered before any hash (the
// atom table's recent slots, the entity found last).
//
// Nothing a caller sees depends on the key: no table's order of iteration
// reaches an output, so documents, messages and saved bytes are the same
// in every process.
#pragma once

#include "Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qel_detail {

struct HashKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// The key of tables created now: the process's own, drawn on first use
// (thread-safe), unless a test fixed one (see UseFixedHashKey). Tables
// take it when they are created and keep it, so that a table's hashes
// never change under it.
HashKey CurrentHashKey() noexcept;

// For tests that build names colliding under a known key: tables created
// from now on hash with `*key` (which must outlive them), and with the
// process's key again after a call with nullptr.
// Internal: only code built with the platform's objects can call it.
void UseFixedHashKey(const HashKey* key) noexcept;

namespace sip {

inline std::uint64_t Rotate(std::uint64_t x, unsigned bits) noexcept {
    return (x << bits) | (x >> (64 - bits));
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    explicit State(const HashKey& key) noexcept
        : v0(key.k0 ^ 0x736F6D6570736575ULL), v1(key.k1 ^ 0x646F72616E646F6DULL),
          v2(key.k0 ^ 0x6C7967656E657261ULL), v3(key.k1 ^ 0x7465646279746573ULL) {}

    void Round() noexcept {
        v0 += v1;
        v1 = Rotate(v1, 13) ^ v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16) ^ v2;
        v0 += v3;
        v3 = Rotate(v3, 21) ^ v0;
        v2 += v1;
        v1 = Rotate(v1, 17) ^ v2;
        v2 = Rotate(v2, 32);
    }

    template <int Rounds>
    void Absorb(std::uint64_t word) noexcept {
        v3 ^= word;
        for (int i = 0; i < Rounds; ++i) Round();
        v0 ^= word;
    }

    template <int Rounds>
    std::uint64_t Finish() noexcept {
        v2 ^= 0xFF;
        for (int i = 0; i < Rounds; ++i) Round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

}  // namespace sip

// SipHash with `C` rounds per 8-byte word and `D` to finish; the bytes are
// read as little-endian words, as on every machine we build for.
template <int C, int D>
std::uint64_t SipHash(std::string_view text, const HashKey& key) noexcept {
    sip::State state(key);
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        state.Absorb<C>(word);
    }
    std::uint64_t last = static_cast<std::uint64_t>(text.size()) << 56;
    if (n > 0) last |= TailWord(p, n);
    state.Absorb<C>(last);
    return state.Finish<D>();
}

// The hash of a name: its low bits pick a table's slot, its high ones are
// kept beside the entry so that a probe compares text only when they agree.
inline std::uint64_t HashName(std::string_view text, const HashKey& key) noexcept {
    return SipHash<1, 3>(text, key);
}

// The hash of an address, for tables of what a document holds found by
// where it is: a document's content decides how far apart its atoms and
// elements lie, so these are keyed too. The same function on the eight
// bytes of the address.
inline std::uint64_t HashAddress(const void* p, const HashKey& key) noexcept {
    sip::State state(key);
    state.Absorb<1>(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)));
    state.Absorb<1>(std::uint64_t{8} << 56);
    return state.Finish<3>();
}

// For the standard containers: the key of when the container was made.
struct NameHasher {
    HashKey key = CurrentHashKey();
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(HashName(text, key));
    }
};

}  // namespace qel_detail
