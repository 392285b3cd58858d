#include "HXMXmlGeneratorA.h"

#include "HXMStringUtilities.h"
#include "HXMXmlDocWriter.h"
#include "KOVALocalNumericLocaleOverride.h"

#include <charconv>
#include <initializer_list>

HXMXmlGeneratorA::HXMXmlGeneratorA() noexcept : _writer(nullptr) {}

HXMXmlGeneratorA::HXMXmlGeneratorA(const HXMXmlGeneratorA& other) noexcept = default;

HXMXmlGeneratorA& HXMXmlGeneratorA::operator=(const HXMXmlGeneratorA& other) noexcept = default;

HXMXmlGeneratorA::~HXMXmlGeneratorA() {
    _writer = nullptr;
}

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

QELUnicodeString HXMXmlGeneratorA::AsString(int value) {
    QELUnicodeString text;
    (void)text.BuildFromNum(value, "%d");
    return text;
}

QELUnicodeString HXMXmlGeneratorA::AsString(double value) {
    // Readers always read "." as the decimal separator, so the writer must
    // not follow a comma-decimal process locale.
    KOVALocalNumericLocaleOverride classicNumbers;
    QELUnicodeString text;
    (void)text.BuildFromNum(value, "%g");
    return text;
}

QELUnicodeString HXMXmlGeneratorA::AsString(unsigned long long value) {
    QELUnicodeString text;
    (void)text.BuildFromNum(value, "%I64u");
    return text;
}

QELUnicodeString HXMXmlGeneratorA::AsString(unsigned int value) {
    QELUnicodeString text;
    (void)text.BuildFromNum(value, "%u");
    return text;
}

QELUnicodeString HXMXmlGeneratorA::AsString(long value) {
    return AsString(static_cast<long long>(value));
}

QELUnicodeString HXMXmlGeneratorA::AsString(unsigned long value) {
    return AsString(static_cast<unsigned long long>(value));
}

QELUnicodeString HXMXmlGeneratorA::AsString(long long value) {
    // The 64-bit formatter takes its value unsigned and writes it signed
    // under "%I64d": the conversion keeps every bit.
    QELUnicodeString text;
    (void)text.BuildFromNum(static_cast<unsigned long long>(value), "%I64d");
    return text;
}

QELUnicodeString HXMXmlGeneratorA::AsString(bool value) {
    return QELUnicodeString(value ? "True" : "False");
}

QELUnicodeString HXMXmlGeneratorA::ColorAsString(unsigned int first, unsigned int second, unsigned int third,
                                                 unsigned int fourth) {
    QELUnicodeString text("#");
    for (unsigned int component : {first, second, third, fourth}) {
        QELUnicodeString piece;
        (void)piece.BuildFromNum(component, "%02X");
        text += piece;
    }
    return text;
}

QELUnicodeString HXMXmlGeneratorA::AsExactString(double value) {
    // The shortest round-trip form is at most 24 characters ("-2.2250738585072014e-308").
    char buffer[32];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (written.ec != std::errc()) return QELUnicodeString();
    return QELUnicodeString(buffer, static_cast<std::size_t>(written.ptr - buffer));
}

KOVAResult HXMXmlGeneratorA::Generate(HXMXmlDocWriter& writer, QELIDOMElement_var& root) {
    _writer = &writer;
    KOVAResult result = KOVA_S_OK;
    const QELUnicodeString elementName = GetElementName();
    QELIDOMElement_var element;
    QELUnicodeString rootTag;
    (void)root->getNodeName(rootTag);
    if (elementName != rootTag) {
        result = AddNode(root, elementName, element);
    } else {
        element = root;
    }
    if (result.IsSuccess()) result = GenerateElement(element);
    return result;
}
