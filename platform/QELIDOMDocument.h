// A DOM document: owns every node created by it, in an arena. It lives as
// long as any reference to it or to one of its nodes.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELIDOMNode.h"

class KOVA_PLATFORM_API QELIDOMDocument : public QELIDOMNode {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMDocument"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::Document; }

    // The root element, or null (status 0) when there is none.
    int getDocumentElement(QELIDOMElement_var& element) const;
    // Refuses (QEL_E_INVALID_ARGUMENT) a name that is not an XML 1.0 Name,
    // the empty one included; a colon is taken only as prefix:local.
    int createElement(const QELUnicodeString& tagName, QELIDOMElement_var& element);
    // Refuses text that XML cannot carry (see QELIDOMAttr::setValue).
    int createTextNode(const QELUnicodeString& text, QELIDOMText_var& node);
    // Refuses a name that is not an XML 1.0 Name; the value starts empty.
    int createAttribute(const QELUnicodeString& name, QELIDOMAttr_var& attribute);

protected:
    using QELIDOMNode::QELIDOMNode;
    ~QELIDOMDocument() = default;
};

#include "QELIDOMAttr.h"
#include "QELIDOMElement.h"
#include "QELIDOMText.h"
