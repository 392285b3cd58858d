// Base of every restorator: derive, name the element in GetElementName and
// read it in RestoreElement with the lookup and typed readers below. It holds
// no data; every DOM object it is handed is shared by counted reference.
#pragma once

#include "HXMXmlExport.h"

#include "Gk_ROString.h"
#include "KOVAResult.h"
#include "KOVAString.h"
#include "QELIDOMElement.h"
#include "QELUnicodeString.h"

class KOVAHXMXML_API HXMXmlRestoratorA {
protected:
    // Declared first so that it comes first among the virtual operations.
    virtual ~HXMXmlRestoratorA();
    HXMXmlRestoratorA() noexcept = default;

public:
    // A restorator has no state, so a copy copies nothing.
    HXMXmlRestoratorA(const HXMXmlRestoratorA&) noexcept = default;
    HXMXmlRestoratorA& operator=(const HXMXmlRestoratorA&) noexcept = default;

    // The tag of the element this restorator reads. Called under the
    // caller's numeric locale.
    virtual QELUnicodeString GetElementName() = 0;
    // Reads the client's data from the found element; called under the fixed
    // numeric locale. The reader passes the result on unchanged.
    virtual KOVAResult RestoreElement(QELIDOMElement_var& element) = 0;

    // The first direct child element of `parent` whose tag is identical to
    // `tagName` (letter case counts), else `parent` itself when its tag is;
    // text, comments and other non-elements are skipped. Gives false and
    // leaves `element` as it was when nothing matches. A null parent raises
    // QELNullReferenceError; a null or empty tag never matches.
    bool GetNode(QELIDOMElement_var& parent, const char* tagName, QELIDOMElement_var& element);

    // Reads a colour written as "#" and four two-digit hexadecimal pieces
    // (either letter case), first to fourth. Gives KOVA_E_FAIL unless the
    // text has exactly nine characters, starts with "#" and every piece
    // reads; every output whose piece did not read is -1. `text` is not
    // changed.
    static KOVAResult ColorFromString(QELUnicodeString& text, int& first, int& second, int& third,
                                      int& fourth);

    // Attribute readers. Each gives false when `element` is null, `name` is
    // null or empty, the attribute is missing, or its text (stripped of
    // surrounding blanks) does not convert. On false:
    // - the string readers (QELUnicodeString, Gk_ROString, KOVAString) leave
    //   `value` empty;
    // - the numeric and bool readers leave `value` unchanged.
    // A present attribute with an empty value gives true and "" from the
    // string readers, false from the converting ones.
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, QELUnicodeString& value);
    // Decimal and unsigned; negative text and text above 65535 are refused.
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, unsigned short& value);
    // Decimal, optionally signed; text outside the range of int is refused.
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, int& value);
    // Read with "." as decimal separator whatever the process locale; a
    // value beyond the float range becomes an infinity of its sign.
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, float& value);
    // Read with "." as decimal separator whatever the process locale.
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, double& value);
    // "True" or "False"; a text equal to either but for ASCII letter case
    // matches too ("true", "FALSE"), "True" being tried first.
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, bool& value);
    // Decimal, optionally signed for the signed types; text outside the
    // target's range is refused (long is 32 bits wide on Windows, 64
    // elsewhere). These read what AsString writes for the same type.
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, long& value);
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, unsigned long& value);
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, long long& value);
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, unsigned long long& value);
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, Gk_ROString& value);
    bool GetNodeAttribute(QELIDOMElement_var& element, const char* name, KOVAString& value);

    // Value readers: `element` must have exactly one child node, a text node
    // of at least one character; its text is taken as it is, blanks and all,
    // and converted as the attribute reader of the same type converts (the
    // number readers skip blanks around the number, the bool reader does
    // not: " True" is no boolean). On false (null element, no child, several
    // children, a non-text child, empty text, or text that does not convert)
    // the string readers leave `value` empty and the others leave it
    // unchanged.
    bool GetValueNode(QELIDOMElement_var& element, QELUnicodeString& value);
    // Decimal, optionally signed; text outside the range of int is refused.
    bool GetValueNode(QELIDOMElement_var& element, int& value);
    // Decimal and unsigned; negative text and text above 65535 are refused.
    bool GetValueNode(QELIDOMElement_var& element, unsigned short& value);
    // Read with "." as decimal separator whatever the process locale; a
    // value beyond the float range becomes an infinity of its sign.
    bool GetValueNode(QELIDOMElement_var& element, float& value);
    // Read with "." as decimal separator whatever the process locale.
    bool GetValueNode(QELIDOMElement_var& element, double& value);
    // "True" or "False", or either but for ASCII letter case.
    bool GetValueNode(QELIDOMElement_var& element, bool& value);
    // Decimal, optionally signed for the signed types, within the target's
    // range: what AsString writes for the same type.
    bool GetValueNode(QELIDOMElement_var& element, long& value);
    bool GetValueNode(QELIDOMElement_var& element, unsigned long& value);
    bool GetValueNode(QELIDOMElement_var& element, long long& value);
    bool GetValueNode(QELIDOMElement_var& element, unsigned long long& value);
    bool GetValueNode(QELIDOMElement_var& element, Gk_ROString& value);
    bool GetValueNode(QELIDOMElement_var& element, KOVAString& value);
};
