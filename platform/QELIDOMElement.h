// An element node: a tag, attributes in the order they were set, children.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELIDOMNode.h"

class KOVA_PLATFORM_API QELIDOMElement : public QELIDOMNode {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMElement"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::Element; }

    int getTagName(QELUnicodeString& name) const { return getNodeName(name); }
    // The attribute of that name, or null (status 0) when the element has none.
    int getAttributeNode(const QELUnicodeString& name, QELIDOMAttr_var& attribute) const;
    // The first child element whose tag is exactly `tagName`, or null
    // (status 0) when there is none; a null or empty tag finds nothing.
    // Compares interned names, so it costs no string copy per child.
    int findChildElement(const char* tagName, QELIDOMElement_var& element) const;
    // Attaches `attribute`, replacing one of the same name in its place (the
    // replaced one is detached and may be set elsewhere); setting one that is
    // already here changes nothing. Refused: null (QEL_E_INVALID_ARGUMENT),
    // another document's attribute (QEL_E_WRONG_DOCUMENT), one attached to
    // another element (QEL_E_HIERARCHY); QEL_E_FAIL when memory runs out.
    int setAttributeNode(const QELIDOMAttr_var& attribute);

protected:
    using QELIDOMNode::QELIDOMNode;
    ~QELIDOMElement() = default;
};

#include "QELIDOMAttr.h"
