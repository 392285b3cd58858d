/*
 * Derives the values of a Part from its index alone, converts them to text and back, and folds
 * them into a checksum. PartValues::Of is the common source: PartText::Fill formats its numbers,
 * and Checksum::Expected feeds them to the same AddPart that the readers call. The formatters
 * write into buffers the caller provides, while the parsers demand that the whole text is
 * consumed. Each Mix builds on the state left by the one before, so the order of the calls is part
 * of the result.
 */
#include "AssemblyWorkload.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace assembly {

// The remainders keep the numbers in small ranges and give them different periods. Index 10 gives
// id 11, mass 1.25 + 0.001 + 0.5 = 1.751, visible true, count 10, an escaped label and density
// 7.86.
PartValues PartValues::Of(int index) noexcept {
    PartValues values{};
    values.id = index + 1;
    values.mass = 0.125 * (index % 1000) + 0.0001 * (index % 7919) + 0.5;
    values.visible = index % 3 != 0;
    // Multiplies in 64 bits and keeps the low 32, avoiding signed overflow. Index 1 gives
    // 0x13C6EF362, stored as 0x3C6EF362.
    values.colour = static_cast<std::uint32_t>((static_cast<std::uint64_t>(index) + 1) * 2654435761ULL);
    values.count = index % 97;
    values.escapedLabel = index % 10 == 0;
    values.density = 7.85 + 0.001 * (index % 500);
    return values;
}

std::size_t FormatInt(int value, char* out) noexcept {
    // Eleven characters hold the longest int, "-2147483648". to_chars adds no terminator, hence
    // the twelfth byte.
    const std::to_chars_result written = std::to_chars(out, out + 11, value);
    *written.ptr = '\0';
    return static_cast<std::size_t>(written.ptr - out);
}

std::size_t FormatReal(double value, char* out) noexcept {
    // chars_format::general with precision 6 is printf's "%g".
    const std::to_chars_result written = std::to_chars(out, out + 31, value, std::chars_format::general, 6);
    *written.ptr = '\0';
    return static_cast<std::size_t>(written.ptr - out);
}

void FormatColour(std::uint32_t colour, char* out) noexcept {
    static const char kDigits[] = "0123456789ABCDEF";
    out[0] = '#';
    // Nibble 0 is shifted down by 28 bits and nibble 7 by none, so 0x9E3779B1 becomes "#9E3779B1".
    // With the terminator, out needs ten bytes.
    for (int nibble = 0; nibble < 8; ++nibble) {
        out[1 + nibble] = kDigits[(colour >> (28 - 4 * nibble)) & 0xF];
    }
    out[9] = '\0';
}

bool ParseColour(std::string_view text, std::uint32_t& colour) noexcept {
    // The length is checked first, since the range below reaches to the ninth character. colour is
    // assigned only on success.
    if (text.size() != 9 || text[0] != '#') return false;
    std::uint32_t value = 0;
    const std::from_chars_result read = std::from_chars(text.data() + 1, text.data() + 9, value, 16);
    if (read.ec != std::errc() || read.ptr != text.data() + 9) return false;
    colour = value;
    return true;
}

// "12x" stops at the x and returns false, though value has been set to 12 by then, so callers must
// not use it after a failure. Leading spaces and a plus sign are refused too.
bool ParseInt(std::string_view text, int& value) noexcept {
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() && read.ptr == text.data() + text.size() && !text.empty();
}

bool ParseReal(std::string_view text, double& value) noexcept {
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    return read.ec == std::errc() && read.ptr == text.data() + text.size() && !text.empty();
}

// Overwrites all fields, so one object can serve a whole loop. visible points at a literal rather
// than a buffer.
void PartText::Fill(int index) noexcept {
    const PartValues values = PartValues::Of(index);
    FormatInt(values.id, id);
    std::memcpy(name, "part", 4);
    FormatInt(index, name + 4);
    FormatReal(values.mass, mass);
    visible = values.visible ? "True" : "False";
    FormatColour(values.colour, colour);
    FormatInt(values.count, count);
    if (values.escapedLabel) {
        std::memcpy(label, "R&D <", 5);
        // For index 10, digits is 2: '>' replaces the terminator at position 7 and a new one goes
        // to position 8.
        const std::size_t digits = FormatInt(index, label + 5);
        label[5 + digits] = '>';
        label[6 + digits] = '\0';
    } else {
        std::memcpy(label, "Label-", 6);
        FormatInt(index, label + 6);
    }
    FormatReal(values.density, density);
}

void Checksum::Mix(std::uint64_t value) noexcept {
    // One multiply-xorshift round per value: cheap beside any parse, yet
    // sensitive to every bit and to the order of the values.
    _hash = (_hash ^ value) * 0x9E3779B97F4A7C15ULL;
    _hash ^= _hash >> 29;
}

// Hashes eight bytes at a time, then a tail of at most seven. The tail starts from the length, so
// texts that differ only in trailing zero bytes still feed different values. The words use the
// host's byte order, so hashes are comparable only between machines that share it.
void Checksum::Mix(std::string_view text) noexcept {
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        Mix(word);
    }
    std::uint64_t tail = text.size();
    for (; at < text.size(); ++at) tail = (tail << 8) | static_cast<unsigned char>(text[at]);
    Mix(tail);
}

// Reals enter by their bit patterns, so a difference in the last bit counts. The ints pass through
// uint32_t to avoid sign extension: -1 becomes 0xFFFFFFFF, not 64 set bits.
void Checksum::AddPart(int id, std::string_view name, double mass, bool visible, std::uint32_t colour,
                       int count, std::string_view label, double density) noexcept {
    std::uint64_t massBits = 0;
    std::uint64_t densityBits = 0;
    std::memcpy(&massBits, &mass, sizeof massBits);
    std::memcpy(&densityBits, &density, sizeof densityBits);
    Mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)));
    Mix(name);
    Mix(massBits);
    Mix(visible ? 1 : 0);
    Mix(colour);
    Mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(count)));
    Mix(label);
    Mix(densityBits);
    ++_parts;
}

// The reals are formatted and parsed before hashing because the text keeps six significant digits.
// Index 7918 has mass 116.0418, which is written as "116.042"; hashing the original number would
// never match a read.
Checksum Checksum::Expected(int parts) {
    Checksum expected;
    PartText text{};
    for (int index = 0; index < parts; ++index) {
        const PartValues values = PartValues::Of(index);
        text.Fill(index);
        double mass = 0;
        double density = 0;
        ParseReal(text.mass, mass);
        ParseReal(text.density, density);
        expected.AddPart(values.id, text.name, mass, values.visible, values.colour, values.count, text.label,
                         density);
    }
    return expected;
}

}  // namespace assembly
