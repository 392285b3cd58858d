#include "HXMXmlRestoratorA.h"

#include "HXMStringUtilities.h"
#include "KOVALocalNumericLocaleOverride.h"
#include "QELIDOMAttr.h"
#include "QELIDOMNodeList.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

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

}  // namespace

HXMXmlRestoratorA::~HXMXmlRestoratorA() = default;

bool HXMXmlRestoratorA::GetNode(QELIDOMElement_var& parent, const char* tagName,
                                QELIDOMElement_var& element) {
    // The first direct child element bearing the tag, found by the DOM
    // through its interned name with no string copy per child; a null or
    // empty tag matches nothing. Going through the parent at once makes a
    // null parent raise the null-reference error.
    QELIDOMElement_var found;
    parent->findChildElement(tagName, found);
    if (found == nullptr) {
        // No child bears it: the parent itself may.
        QELUnicodeString name;
        parent->getNodeName(name);
        if (tagName == nullptr || name.Compare(QELUnicodeString(tagName)) != QELUnicodeString::kIdentical)
            return false;
        found = parent;
    }
    element = found;
    return true;
}

KOVAResult HXMXmlRestoratorA::ColorFromString(QELUnicodeString& text, int& first, int& second, int& third,
                                              int& fourth) {
    KOVAResult result = KOVA_E_FAIL;
    first = second = third = fourth = -1;

    // The form the writer gives: "#" and eight hex digits, read in place.
    const std::string_view view = text.View();
    if (view.size() == 9 && view[0] == '#') {
        int digits[8];
        bool plain = true;
        for (int i = 0; i < 8 && plain; ++i) {
            const char c = view[static_cast<std::size_t>(i) + 1];
            if (c >= '0' && c <= '9') {
                digits[i] = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digits[i] = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digits[i] = c - 'A' + 10;
            } else {
                digits[i] = -1;
            }
            plain = digits[i] >= 0;
        }
        if (plain) {
            first = digits[0] * 16 + digits[1];
            second = digits[2] * 16 + digits[3];
            third = digits[4] * 16 + digits[5];
            fourth = digits[6] * 16 + digits[7];
            return KOVA_S_OK;
        }
    }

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

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name,
                                         QELUnicodeString& value) {
    value = "";
    if (element == nullptr) return false;

    const QELUnicodeString attributeName(name);
    if (attributeName.IsEmpty()) return false;

    QELIDOMAttr_var attribute;
    if (element->getAttributeNode(attributeName, attribute) < 0 || attribute == nullptr) {
        return false;
    }
    if (attribute->getValue(value) < 0) return false;

    const std::string_view text = value.View();
    if (!text.empty() && (QELUnicodeString::IsBlank(text.front()) || QELUnicodeString::IsBlank(text.back())))
        value = value.Strip(QELUnicodeString::kStripBoth);
    return true;
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name,
                                         unsigned short& value) {
    QELUnicodeString text;
    if (!GetNodeAttribute(element, name, text)) return false;

    // Read 32 bits wide, then refuse what does not fit rather than keep the
    // low 16 bits of it.
    unsigned long wide = 0;
    if (text.ConvertToNum(wide, "%u") == 0) return false;
    if (wide > std::numeric_limits<unsigned short>::max()) return false;
    value = static_cast<unsigned short>(wide);
    return true;
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, int& value) {
    QELUnicodeString text;
    if (!GetNodeAttribute(element, name, text)) return false;
    return text.ConvertToNum(value, "%d") != 0;
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, float& value) {
    QELUnicodeString text;
    if (!GetNodeAttribute(element, name, text)) return false;

    const KOVALocalNumericLocaleOverride numericLocale;
    double wide = 0.0;
    if (text.ConvertToNum(wide, "%le") == 0) return false;
    value = NarrowToFloat(wide);
    return true;
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, double& value) {
    QELUnicodeString text;
    if (!GetNodeAttribute(element, name, text)) return false;

    const KOVALocalNumericLocaleOverride numericLocale;
    return text.ConvertToNum(value, "%le") != 0;
}

bool HXMXmlRestoratorA::GetNodeAttribute(QELIDOMElement_var& element, const char* name, bool& value) {
    QELUnicodeString text;
    if (!GetNodeAttribute(element, name, text)) return false;

    // Any non-zero Compare counts, so a difference in letter case alone
    // still matches.
    if (text.Compare("True") != QELUnicodeString::kDifferent) {
        value = true;
        return true;
    }
    if (text.Compare("False") != QELUnicodeString::kDifferent) {
        value = false;
        return true;
    }
    return false;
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
    value = "";
    if (element == nullptr) return false;

    QELIDOMNode_var child;
    QELIDOMNode_var last;
    element->getFirstChild(child);
    element->getLastChild(last);
    if (child == nullptr || child != last) return false;

    unsigned short type = 0;
    if (child->getNodeType(type) < 0 || type != QEL_TEXT_NODE) return false;

    QELUnicodeString text;
    if (child->getNodeValue(text) < 0 || text.IsEmpty()) return false;

    value = std::move(text);
    return true;
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, int& value) {
    QELUnicodeString text;
    if (!GetValueNode(element, text)) return false;
    return text.ConvertToNum(value, "%d") != 0;
}

bool HXMXmlRestoratorA::GetValueNode(QELIDOMElement_var& element, KOVAString& value) {
    QELUnicodeString text;
    const bool found = GetValueNode(element, text);
    value = HXMStringUtilities::QELUnicodeStringToKOVAString(text);
    return found;
}
