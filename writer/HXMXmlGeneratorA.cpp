/*
 * Turns numbers, flags and colours into document text, and adds elements and attributes by passing
 * each call on to a writer held as a plain pointer. A run starts in Generate, which stores the
 * writer, chooses the element to fill and hands it to the derived class's GenerateElement; from
 * there the forwarding operations reach that same writer. The forwarding operations check the
 * pointer on each call, so one made before a writer is set fails instead of dereferencing null.
 * The number formatters build their text in fixed stack buffers and pass it on with an explicit
 * length, since nothing terminates those buffers.
 */
#include "HXMXmlGeneratorA.h"

#include "HXMStringUtilities.h"
#include "HXMXmlDocWriter.h"
#include "KOVALocalNumericLocaleOverride.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <type_traits>

HXMXmlGeneratorA::HXMXmlGeneratorA() noexcept : _writer(nullptr) {}

HXMXmlGeneratorA::HXMXmlGeneratorA(const HXMXmlGeneratorA& other) noexcept = default;

HXMXmlGeneratorA& HXMXmlGeneratorA::operator=(const HXMXmlGeneratorA& other) noexcept = default;

HXMXmlGeneratorA::~HXMXmlGeneratorA() {
    _writer = nullptr;
}

// The pointer is stored unchecked, because each forwarding operation tests it for itself; passing
// null is therefore a valid way to detach the generator.
KOVAResult HXMXmlGeneratorA::UseSharedDocWriter(HXMXmlDocWriter* writer) noexcept {
    _writer = writer;
    return KOVA_S_OK;
}

KOVAResult HXMXmlGeneratorA::AddNode(QELIDOMElement_var& parent, const QELUnicodeString& tagName,
                                     QELIDOMElement_var& element) {
    if (_writer == nullptr) return KOVA_E_FAIL;
    return _writer->AddNode(parent, tagName, element);
}

KOVAResult HXMXmlGeneratorA::AddNodeAttribute(QELIDOMElement_var& element,
                                              const QELUnicodeString& attributeName,
                                              const QELUnicodeString& attributeValue) {
    if (_writer == nullptr) return KOVA_E_FAIL;
    return _writer->AddNodeAttribute(element, attributeName, attributeValue);
}

// Both texts are converted before the writer is tested, so the conversion cost is paid even when
// the call then fails for want of a writer.
KOVAResult HXMXmlGeneratorA::AddNodeAttribute(QELIDOMElement_var& element, const char* attributeName,
                                              const KOVAString& attributeValue) {
    const QELUnicodeString name(attributeName);
    const QELUnicodeString value = HXMStringUtilities::KOVAStringToQELUnicodeString(attributeValue);
    if (_writer == nullptr) return KOVA_E_FAIL;
    return _writer->AddNodeAttribute(element, name, value);
}

KOVAResult HXMXmlGeneratorA::AddValueNode(QELIDOMElement_var& parent, const QELUnicodeString& tagName,
                                          const QELUnicodeString& textValue, QELIDOMElement_var& element) {
    if (_writer == nullptr) return KOVA_E_FAIL;
    return _writer->AddValueNode(parent, tagName, textValue, element);
}

KOVAResult HXMXmlGeneratorA::AddValueNode(QELIDOMElement_var& parent, const char* tagName,
                                          const KOVAString& textValue, QELIDOMElement_var& element) {
    const QELUnicodeString name(tagName);
    const QELUnicodeString value = HXMStringUtilities::KOVAStringToQELUnicodeString(textValue);
    if (_writer == nullptr) return KOVA_E_FAIL;
    return _writer->AddValueNode(parent, name, value, element);
}

QELUnicodeString HXMXmlGeneratorA::KOVAStringToQELUnicodeString(const KOVAString& text) {
    return HXMStringUtilities::KOVAStringToQELUnicodeString(text);
}

namespace {

// "00" to "99": two digits a step halves the divisions.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of `value` written backwards from `end`; gives their
// start. 32-bit values divide in 32 bits.
template <class U>
char* PutDigitsBefore(char* end, U value) noexcept {
    // Takes the two lowest digits per step, so the text grows from right to left: 12345 stores
    // "45", then "23", and leaves 1 for the code below. On exit the value is below 100.
    while (value >= 100) {
        const auto pair = static_cast<unsigned>(value % 100);
        value /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    // One or two digits remain. A single digit goes through the other branch, so that 5 gives "5"
    // and not "05"; zero also ends there and still yields one "0".
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * static_cast<unsigned>(value), 2);
    } else {
        *--end = static_cast<char>('0' + static_cast<unsigned>(value));
    }
    return end;
}

// The decimal digits of `value`, with "-" when negative: what "%d", "%u",
// "%I64d" and "%I64u" give, which no locale changes.
template <class I>
QELUnicodeString DecimalText(I value) {
    using U = std::make_unsigned_t<I>;
    // The longest results take 20 characters: 18446744073709551615, or a minus sign with the 19
    // digits of -9223372036854775808.
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    char* start;
    if constexpr (std::is_signed_v<I>) {
        const bool negative = value < 0;
        // The negation is done in the unsigned type because the most negative value has no
        // positive counterpart in its own type: for a 32-bit int, -2147483648 becomes 2147483648
        // without signed overflow.
        start = PutDigitsBefore(end, negative ? static_cast<U>(U{0} - static_cast<U>(value))
                                              : static_cast<U>(value));
        // The digits were written backwards, so the sign goes in last, just before the first of
        // them.
        if (negative) *--start = '-';
    } else {
        start = PutDigitsBefore(end, value);
    }
    return QELUnicodeString(std::string_view(start, static_cast<std::size_t>(end - start)));
}

// Upper-case hex digits of `value`, at least two, as "%02X" writes them;
// gives the end of what it wrote.
char* PutHexComponent(char* at, unsigned int value) noexcept {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (value <= 0xFFu) {
        at[0] = kDigits[value >> 4];
        at[1] = kDigits[value & 0xFu];
        return at + 2;
    }
    // Counts the hex digits first, since the loop below fills from the last position back: 0x1A2
    // counts 3, then stores "2", "A" and "1" at indexes 2, 1 and 0.
    unsigned int digits = 0;
    for (unsigned int rest = value; rest != 0; rest >>= 4) ++digits;
    for (unsigned int i = digits; i-- > 0; value >>= 4) at[i] = kDigits[value & 0xFu];
    return at + digits;
}

}  // namespace

QELUnicodeString HXMXmlGeneratorA::AsString(int value) {
    return DecimalText(value);
}

QELUnicodeString HXMXmlGeneratorA::AsString(double value) {
#ifdef _WIN32
    // Readers always read "." as the decimal separator, so the writer must
    // not follow a comma-decimal process locale; the runtime's formatter
    // writes this form here.
    KOVALocalNumericLocaleOverride classicNumbers;
    // The text must be built while the locale override above is in scope; it ends when the
    // function returns.
    QELUnicodeString text;
    (void)text.BuildFromNum(value, "%g");
    return text;
#else
    // "%g" under the classic numeric locale, which is what the platform's
    // formatter writes it with here: the same text, with no locale to
    // install for each number. Readers always read "." as the separator.
    char buffer[32];
    // The precision of 6 counts significant digits, not decimals: 1234567.0 gives 1.23457e+06.
    // Even a long result such as -1.23457e-308 fits the buffer easily.
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (written.ec != std::errc()) return QELUnicodeString();
    return QELUnicodeString(std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)));
#endif
}

QELUnicodeString HXMXmlGeneratorA::AsString(unsigned long long value) {
    return DecimalText(value);
}

QELUnicodeString HXMXmlGeneratorA::AsString(unsigned int value) {
    return DecimalText(value);
}

// The width of long differs between platforms, 32 bits on Windows and 64 on most others; widening
// it first gives the same text for the same value on both.
QELUnicodeString HXMXmlGeneratorA::AsString(long value) {
    return DecimalText(static_cast<long long>(value));
}

QELUnicodeString HXMXmlGeneratorA::AsString(unsigned long value) {
    return DecimalText(static_cast<unsigned long long>(value));
}

QELUnicodeString HXMXmlGeneratorA::AsString(long long value) {
    return DecimalText(value);
}

QELUnicodeString HXMXmlGeneratorA::AsString(bool value) {
    return value ? QELUnicodeString(std::string_view("True")) : QELUnicodeString(std::string_view("False"));
}

QELUnicodeString HXMXmlGeneratorA::ColorAsString(unsigned int first, unsigned int second, unsigned int third,
                                                 unsigned int fourth) {
    // "#" and up to eight digits for each component.
    char buffer[1 + 4 * 8];
    buffer[0] = '#';
    char* at = buffer + 1;
    // Each call returns where the next component starts. No separator is written, so a component
    // sits at a fixed position only while those before it are at most 255.
    for (unsigned int component : {first, second, third, fourth}) at = PutHexComponent(at, component);
    return QELUnicodeString(std::string_view(buffer, static_cast<std::size_t>(at - buffer)));
}

QELUnicodeString HXMXmlGeneratorA::AsExactString(double value) {
    // The shortest round-trip form is at most 24 characters ("-2.2250738585072014e-308").
    char buffer[32];
    // With neither format nor precision given, to_chars picks the shortest digits that restore the
    // value, in fixed or scientific notation, whichever is shorter.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (written.ec != std::errc()) return QELUnicodeString();
    return QELUnicodeString(buffer, static_cast<std::size_t>(written.ptr - buffer));
}

KOVAResult HXMXmlGeneratorA::Generate(HXMXmlDocWriter& writer, QELIDOMElement_var& root) {
    // Must come before AddNode and GenerateElement, which reach the document through this pointer.
    // It stays set after the return, so later calls still go to this writer.
    _writer = &writer;
    KOVAResult result = KOVA_S_OK;
    const QELUnicodeString elementName = GetElementName();
    QELIDOMElement_var element;
    QELUnicodeString rootTag;
    (void)root->getNodeName(rootTag);
    if (elementName != rootTag) {
        result = AddNode(root, elementName, element);
    } else {
        // Both variables now refer to the same element, so whatever GenerateElement adds lands
        // directly in the root.
        element = root;
    }
    // Skipped when the new element could not be added, as it may then be null or outside the tree;
    // the caller gets AddNode's failure instead.
    if (result.IsSuccess()) result = GenerateElement(element);
    return result;
}
