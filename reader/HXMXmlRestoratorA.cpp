#include "HXMXmlRestoratorA.h"

#include "HXMStringUtilities.h"
#include "QELIDOMAttr.h"
#include "QELIDOMNodeList.h"
#include "QELNumberText.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(_MSC_VER)
#  define KOVA_NOINLINE __declspec(noinline)
#else
#  define KOVA_NOINLINE __attribute__((noinline))
#endif

namespace {

// The nearest float, as IEEE rounding gives it, including the infinities
// beyond the float range: a plain cast of an out-of-range double is
// undefined in C++, so the overflow is rounded here by hand. A double rounds
// to FLT_MAX until it reaches FLT_MAX plus half of FLT_MAX's unit in the
// last place; there, FLT_MAX's odd last digit makes the tie go to infinity.
float NarrowToFloat(double value) noexcept {
    const double magnitude = std::fabs(value);
    if (!(magnitude > static_cast<double>(FLT_MAX))) {
        return static_cast<float>(value);  // in range, or NaN
    }
    const double halfUlpAboveMax = std::ldexp(1.0, FLT_MAX_EXP - FLT_MANT_DIG - 1);
    const float rounded = magnitude >= static_cast<double>(FLT_MAX) + halfUlpAboveMax
                              ? std::numeric_limits<float>::infinity()
                              : FLT_MAX;
    return value < 0 ? -rounded : rounded;
}

// The value of a hexadecimal digit of either case, -1 for any other byte.
struct HexDigits {
    signed char values[256];
    constexpr HexDigits() : values() {
        for (int c = 0; c < 256; ++c) {
            values[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                        : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                        : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                               : static_cast<signed char>(-1);
        }
    }
};
constexpr HexDigits kHexDigits;

inline int HexDigitValue(char c) noexcept {
    return kHexDigits.values[static_cast<unsigned char>(c)];
}

// The readers convert the text where the document holds it; only a string
// out-parameter gets a copy. The element finds nothing for a null or empty
// name, as the readers want, so the name is not looked at here.
bool AttributeValue(const QELIDOMElement_var& element, const char* name, std::string_view& value) noexcept {
    if (element == nullptr) return false;
    return element->getAttribute(name, value);
}

std::string_view StripBlanksAtEnds(std::string_view value) noexcept {
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && QELUnicodeString::IsBlank(value[begin])) ++begin;
    while (end > begin && QELUnicodeString::IsBlank(value[end - 1])) --end;
    return value.substr(begin, end - begin);
}

// Most values begin and end with a byte above a space, which is never a
// blank: two tests for them, inline, and the strip itself for the rest.
inline std::string_view StripBlanks(std::string_view value) noexcept {
    if (value.empty() ||
        (static_cast<unsigned char>(value.front()) > ' ' && static_cast<unsigned char>(value.back()) > ' '))
        return value;
    return StripBlanksAtEnds(value);
}

// The attribute's value, stripped as every reader wants it. A number needs
// no strip of its own: its readers skip these blanks and a few more.
bool AttributeText(const QELIDOMElement_var& element, const char* name, std::string_view& text) noexcept {
    std::string_view value;
    if (!AttributeValue(element, name, value)) return false;
    text = StripBlanks(value);
    return true;
}

bool ValueText(const QELIDOMElement_var& element, std::string_view& text) noexcept {
    if (element == nullptr) return false;
    std::string_view value;
    if (!element->getTextValue(value) || value.empty()) return false;
    text = value;
    return true;
}

// Four bytes as one word, in the machine's order: compared only with
// another word read the same way.
inline std::uint32_t WordOf(const char* bytes) noexcept {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether `text` is "true" or "false" in any letter case: what a non-zero
// QELUnicodeString::Compare tells. Setting the 0x20 bit turns exactly the
// two cases of a letter into its lower case, and no other byte into a
// letter, so one test of four bytes with the bit set in each does it.
constexpr std::uint32_t kLowerCaseBits = 0x20202020u;

inline bool IsTrueInAnyCase(std::string_view text) noexcept {
    return text.size() == 4 && (WordOf(text.data()) | kLowerCaseBits) == WordOf("true");
}

inline bool IsFalseInAnyCase(std::string_view text) noexcept {
    return text.size() == 5 && (WordOf(text.data()) | kLowerCaseBits) == WordOf("fals") &&
           (static_cast<unsigned char>(text[4]) | 0x20u) == 'e';
}

// The typed readers' conversions of the text they found, by the target's
// type.
//
// Any non-zero Compare counts, so a difference in letter case alone still
// matches; "True" is tried first.
bool ReadText(std::string_view text, bool& value) noexcept {
    if (IsTrueInAnyCase(text)) {
        value = true;
        return true;
    }
    if (IsFalseInAnyCase(text)) {
        value = false;
        return true;
    }
    return false;
}

bool ReadText(std::string_view text, int& value) noexcept {
    return QELNumberText::ReadInt(text, value);
}

// Read 32 bits wide, then refuse what does not fit rather than keep the
// low 16 bits of it.
bool ReadText(std::string_view text, unsigned short& value) noexcept {
    std::uint32_t wide = 0;
    if (!QELNumberText::ReadUnsigned(text, wide) || wide > std::numeric_limits<unsigned short>::max())
        return false;
    value = static_cast<unsigned short>(wide);
    return true;
}

// Under the fixed numeric locale, even inside Restore.
bool ReadText(std::string_view text, double& value) noexcept {
    return QELNumberText::ReadRealClassic(text, value);
}

bool ReadText(std::string_view text, float& value) noexcept {
    double wide = 0.0;
    if (!ReadText(text, wide)) return false;
    value = NarrowToFloat(wide);
    return true;
}

// long and long long, signed or not: a decimal integer of 64 bits at most,
// within the range of T.
template <class T>
constexpr bool kIsWideInteger = std::is_same_v<T, long> || std::is_same_v<T, unsigned long> ||
                                std::is_same_v<T, long long> || std::is_same_v<T, unsigned long long>;
template <class T, class = std::enable_if_t<kIsWideInteger<T>>>
bool ReadText(std::string_view text, T& value) noexcept {
    if constexpr (std::is_signed_v<T>) {
        std::int64_t wide = 0;
        if (!QELNumberText::ReadInt64(text, wide) || wide < std::numeric_limits<T>::min() ||
            wide > std::numeric_limits<T>::max())
            return false;
        value = static_cast<T>(wide);
    } else {
        std::uint64_t wide = 0;
        if (!QELNumberText::ReadUnsigned64(text, wide) || wide > std::numeric_limits<T>::max()) return false;
        value = static_cast<T>(wide);
    }
    return true;
}

// A string takes the text as it is: empty when none was found.
void StoreText(std::string_view text, QELUnicodeString& value) {
    value = text;
}
void StoreText(std::string_view text, Gk_ROString& value) {
    QELUnicodeString unicode;
    StoreText(text, unicode);
    value = Gk_ROString(unicode.ConvertToChar());
}
void StoreText(std::string_view text, KOVAString& value) {
    QELUnicodeString unicode;
    StoreText(text, unicode);
    value = HXMStringUtilities::QELUnicodeStringToKOVAString(unicode);
}

template <class T>
constexpr bool kIsString =
    std::is_same_v<T, QELUnicodeString> || std::is_same_v<T, Gk_ROString> || std::is_same_v<T, KOVAString>;

// Every value reader: the element's one text child, converted to `value`,
// which a string takes whether found or not and any other type only once
// converted.
template <class T>
bool ReadValueNode(const QELIDOMElement_var& element, T& value) {
    std::string_view text;
    const bool found = ValueText(element, text);
    if constexpr (kIsString<T>) {
        StoreText(text, value);
        return found;
    } else {
        return found && ReadText(text, value);
    }
}

// GetNode once the lookup left `element` as it was: no child bears the tag,
// or `element` held the first that does. Out of line, so that the common
// path saves few registers.
KOVA_NOINLINE bool GetNodeLeftAsItWas(QELIDOMElement_var& parent, const char* tagName,
                                      QELIDOMElement_var& element) {
    if (element != nullptr) {
        QELIDOMElement_var found;
        parent->findChildElement(tagName, found);
        if (found != nullptr) return true;
    }
    // No child bears it: the parent itself may.
    QELUnicodeString name;
    parent->getNodeName(name);
    if (tagName == nullptr || name.View() != tagName) return false;
    element = parent;
    return true;
}

// ColorFromString by the steps of its contract, for every text that is not
// the writer's form: each output -1 until its piece reads.
KOVA_NOINLINE KOVAResult ColorFromPieces(const QELUnicodeString& text, int& first, int& second, int& third,
                                         int& fourth) {
    KOVAResult result = KOVA_E_FAIL;
    first = second = third = fourth = -1;
    if (text.GetLengthInChar() != 9) return result;
    if (text.SearchSubString("#", 0, 1) != 0) return result;

    int* const outputs[] = {&first, &second, &third, &fourth};
    bool allRead = true;
    int position = 1;
    for (int* output : outputs) {
        unsigned int piece = 0;
        if (text.SubString(position, 2).ConvertToNum(piece, "%X") != 0) {
            *output = static_cast<int>(piece);
        } else {
            allRead = false;  // the remaining pieces are still read
        }
        position += 2;
    }

    if (allRead) result = KOVA_S_OK;
    return result;
}

}  // namespace

HXMXmlRestoratorA::~HXMXmlRestoratorA() = default;

bool HXMXmlRestoratorA::GetNode(QELIDOMElement_var& parent, const char* tagName,
                                QELIDOMElement_var& element) {
    // The first direct child element bearing the tag, found by the DOM
    // through its interned name with no string copy per child; a null or
    // empty tag matches nothing. Going through the parent at once makes a
    // null parent raise the null-reference error.
    // The child goes straight into `element`, which the DOM leaves as it is
    // when no child bears the tag, so a walk that reuses one reference
    // changes no count.
    QELIDOMElement* const before = element.Get();
    parent->findChildElement(tagName, element);
    if (element.Get() != before) return true;
    return GetNodeLeftAsItWas(parent, tagName, element);
}

KOVAResult HXMXmlRestoratorA::ColorFromString(QELUnicodeString& text, int& first, int& second, int& third,
                                              int& fourth) {
    // The form the writer gives, "#" and eight hex digits, read in place;
    // every output is written once, in the order the general reading below
    // writes them last.
    const std::string_view view = text.View();
    if (view.size() == 9 && view[0] == '#') {
        const char* d = view.data() + 1;
        const int h0 = HexDigitValue(d[0]), h1 = HexDigitValue(d[1]), h2 = HexDigitValue(d[2]),
                  h3 = HexDigitValue(d[3]), h4 = HexDigitValue(d[4]), h5 = HexDigitValue(d[5]),
                  h6 = HexDigitValue(d[6]), h7 = HexDigitValue(d[7]);
        // A negative value, an invalid digit, sets the sign bit.
        if ((h0 | h1 | h2 | h3 | h4 | h5 | h6 | h7) >= 0) {
            first = h0 * 16 + h1;
            second = h2 * 16 + h3;
            third = h4 * 16 + h5;
            fourth = h6 * 16 + h7;
            return KOVA_S_OK;
        }
    }
    return ColorFromPieces(text, first, second, third, fourth);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name,
                                         QELUnicodeString& value) {
    std::string_view text;
    const bool found = AttributeText(element, name, text);
    value = text;
    return found;
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name,
                                         unsigned short& value) {
    std::string_view text;
    return AttributeValue(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, int& value) {
    std::string_view text;
    return AttributeValue(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, float& value) {
    std::string_view text;
    return AttributeValue(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, double& value) {
    std::string_view text;
    return AttributeValue(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, bool& value) {
    std::string_view text;
    return AttributeText(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, long& value) {
    std::string_view text;
    return AttributeValue(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name,
                                         unsigned long& value) {
    std::string_view text;
    return AttributeValue(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, long long& value) {
    std::string_view text;
    return AttributeValue(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name,
                                         unsigned long long& value) {
    std::string_view text;
    return AttributeValue(element, name, text) && ReadText(text, value);
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, Gk_ROString& value) {
    QELUnicodeString text;
    const bool found = GetNodeAttribute(element, name, text);
    value = Gk_ROString(text.ConvertToChar());
    return found;
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, KOVAString& value) {
    QELUnicodeString text;
    const bool found = GetNodeAttribute(element, name, text);
    value = HXMStringUtilities::QELUnicodeStringToKOVAString(text);
    return found;
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, QELUnicodeString& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, int& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, unsigned short& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, float& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, double& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, bool& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, long& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, unsigned long& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, long long& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, unsigned long long& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, Gk_ROString& value) {
    return ReadValueNode(element, value);
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, KOVAString& value) {
    return ReadValueNode(element, value);
}
