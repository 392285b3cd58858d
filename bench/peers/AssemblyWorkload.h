// The assembly workload every engine writes and reads: the values of Part i,
// their text forms for engines that have none of their own, and the checksum
// that a read folds them into. Plain values; nothing here owns a document.
#pragma once

#include <cstdint>
#include <string_view>

namespace assembly {

// Tags and attribute names, shared so that every engine writes one document.
inline constexpr const char* kRootTag = "Assembly";
inline constexpr const char* kHeaderTag = "Header";
inline constexpr const char* kPartTag = "Part";
inline constexpr const char* kCountTag = "Count";
inline constexpr const char* kLabelTag = "Label";
inline constexpr const char* kDensityTag = "Density";
inline constexpr const char* kIdName = "id";
inline constexpr const char* kNameName = "name";
inline constexpr const char* kMassName = "mass";
inline constexpr const char* kVisibleName = "visible";
inline constexpr const char* kColourName = "colour";

// The three value elements of the header, as the library's writer lays them
// out; the peers write the same names and texts.
inline constexpr const char* kHeaderVersionTag = "AssemblyVersion";
inline constexpr const char* kHeaderVersionText = "1.0";
inline constexpr const char* kHeaderGeneratorTag = "Generator";
inline constexpr const char* kHeaderGeneratorText = "Assembly benchmark";
inline constexpr const char* kHeaderCreatedTag = "Created";
inline constexpr const char* kHeaderCreatedText = "2026-01-01";

// The values of Part `index` (from 0), as numbers.
struct PartValues {
    int id;
    double mass;
    bool visible;
    std::uint32_t colour;  // high byte first in the text
    int count;
    bool escapedLabel;  // "R&D <i>" rather than "Label-i"
    double density;

    static PartValues Of(int index) noexcept;
};

// The text forms of Part `index` for engines that write strings: the same
// texts the library's own forms give ("%d", "%g", "True"/"False",
// "#RRGGBBAA"), built in fixed buffers without allocating.
struct PartText {
    char id[16];
    char name[24];
    char mass[32];
    const char* visible;
    char colour[12];
    char count[8];
    char label[32];
    char density[32];

    void Fill(int index) noexcept;
};

// Writes "%d" into `out` (at least 12 bytes) and gives the length.
std::size_t FormatInt(int value, char* out) noexcept;
// Writes "%g" into `out` (at least 32 bytes) and gives the length.
std::size_t FormatReal(double value, char* out) noexcept;
// Writes "#" and the four bytes of `colour`, high first, as upper-case hex.
void FormatColour(std::uint32_t colour, char* out) noexcept;

// Reads "#" and eight hex digits; false for anything else.
bool ParseColour(std::string_view text, std::uint32_t& colour) noexcept;
// Whole-text readers for the peers: false unless all of `text` is the number.
bool ParseInt(std::string_view text, int& value) noexcept;
bool ParseReal(std::string_view text, double& value) noexcept;

// Order-dependent hash of every value read. Two reads agree only when they
// saw the same Parts, in the same order, with the same values.
class Checksum {
public:
    void AddPart(int id, std::string_view name, double mass, bool visible, std::uint32_t colour, int count,
                 std::string_view label, double density) noexcept;
    // For a Part that lacked a value: the read is then wrong whatever follows.
    void MarkBroken() noexcept { _broken = true; }

    std::uint64_t Value() const noexcept { return _hash; }
    std::uint64_t Parts() const noexcept { return _parts; }
    bool Broken() const noexcept { return _broken; }

    // What a correct read of a document of `parts` Parts gives, computed
    // from the values as written (reals as their "%g" text reads back).
    static Checksum Expected(int parts);

private:
    void Mix(std::uint64_t value) noexcept;
    void Mix(std::string_view text) noexcept;

    std::uint64_t _hash = 14695981039346656037ULL;
    std::uint64_t _parts = 0;
    bool _broken = false;
};

inline bool operator==(const Checksum& a, const Checksum& b) noexcept {
    return !a.Broken() && !b.Broken() && a.Value() == b.Value() && a.Parts() == b.Parts();
}
inline bool operator!=(const Checksum& a, const Checksum& b) noexcept {
    return !(a == b);
}

}  // namespace assembly
