// Base of the objects that write one element of a document: derive, name the
// element in GetElementName, fill it in GenerateElement. The generator keeps a
// plain, non-owning pointer to its writer, which must outlive every use of it.
#pragma once

#include "HXMXmlExport.h"
#include "KOVAResult.h"
#include "KOVAString.h"
#include "QELIDOMElement.h"
#include "QELUnicodeString.h"

class HXMXmlDocWriter;

class KOVAHXMXML_API HXMXmlGeneratorA {
protected:
    // Declared first so that the destructor comes first among the virtual
    // operations, ahead of the two below.
    HXMXmlGeneratorA() noexcept;
    // Forgets the writer; the writer itself is left alone.
    virtual ~HXMXmlGeneratorA();

public:
    // A copy works through the same writer as its source.
    HXMXmlGeneratorA(const HXMXmlGeneratorA& other) noexcept;
    HXMXmlGeneratorA& operator=(const HXMXmlGeneratorA& other) noexcept;

    // The tag of the element this generator writes. When it equals the
    // root's tag the generator fills the root; otherwise every Generate
    // appends a new child of this name to the root.
    virtual QELUnicodeString GetElementName() = 0;
    // Fills `element`; the result is handed back by the writer's Generate.
    virtual KOVAResult GenerateElement(QELIDOMElement_var& element) = 0;

    // Sets the writer the forwarding operations go through; null leaves the
    // generator without one. Always KOVA_S_OK. The writer's Generate
    // replaces it with the writer that drives it.
    KOVAResult UseSharedDocWriter(HXMXmlDocWriter* writer) noexcept;

    // The writer's primitives of the same names. Without a writer each
    // gives KOVA_E_FAIL and leaves `element` as it was. The overloads taking
    // a narrow name and a KOVAString convert both first; a null name is the
    // empty name, which the writer refuses.
    KOVAResult AddNode(QELIDOMElement_var& parent, const QELUnicodeString& tagName,
                       QELIDOMElement_var& element);
    KOVAResult AddNodeAttribute(QELIDOMElement_var& element, const QELUnicodeString& attributeName,
                                const QELUnicodeString& attributeValue);
    KOVAResult AddNodeAttribute(QELIDOMElement_var& element, const char* attributeName,
                                const KOVAString& attributeValue);
    KOVAResult AddValueNode(QELIDOMElement_var& parent, const QELUnicodeString& tagName,
                            const QELUnicodeString& textValue, QELIDOMElement_var& element);
    KOVAResult AddValueNode(QELIDOMElement_var& parent, const char* tagName, const KOVAString& textValue,
                            QELIDOMElement_var& element);

protected:
    // `text` as HXMStringUtilities converts it (an unpaired surrogate becomes
    // U+FFFD); empty for an empty string.
    QELUnicodeString KOVAStringToQELUnicodeString(const KOVAString& text);

    // The text forms in which documents carry values.
    // "%d": -12, 0.
    static QELUnicodeString AsString(int value);
    // "%g", six significant digits, always with "." as the decimal separator
    // whatever the process locale: 3.14159, 1.23457e+06, 1e-05.
    static QELUnicodeString AsString(double value);
    // All decimal digits: 18446744073709551615.
    static QELUnicodeString AsString(unsigned long long value);
    // All decimal digits, with a leading "-" when negative, for each integer
    // type that would otherwise match int, double and unsigned long long
    // alike (3000000000u, a long, a std::int64_t or std::uint64_t):
    // 3000000000, -9223372036854775808. The readers of the same type (or a
    // wider one) read the text back exactly.
    static QELUnicodeString AsString(unsigned int value);
    static QELUnicodeString AsString(long value);
    static QELUnicodeString AsString(unsigned long value);
    static QELUnicodeString AsString(long long value);
    // "True" or "False".
    static QELUnicodeString AsString(bool value);
    // A pointer would otherwise silently become a bool and be written "True";
    // none is taken.
    static QELUnicodeString AsString(const char*) = delete;
    template <class T>
    static QELUnicodeString AsString(T*) = delete;
    // "#" and each component as at least two upper-case hex digits:
    // #FF00800A. A component above 255 takes more digits.
    static QELUnicodeString ColorAsString(unsigned int first, unsigned int second, unsigned int third,
                                          unsigned int fourth);
    // The shortest text that reads back to exactly `value` (locale-free),
    // for values that six digits would spoil, such as coordinates:
    // 12345.678, 0.1, 5e-324, -0. Infinities and NaN give "inf", "-inf",
    // "nan".
    static QELUnicodeString AsExactString(double value);

private:
    friend class HXMXmlDocWriter;

    // Called by the writer's Generate with itself and its root: stores the
    // writer, picks the element (the root or a new child of it) and lets
    // GenerateElement fill it. A null root raises the platform's
    // null-reference error.
    KOVAResult Generate(HXMXmlDocWriter& writer, QELIDOMElement_var& root);

    HXMXmlDocWriter* _writer;  // not owned
};
