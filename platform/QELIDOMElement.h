// An element node: a tag, attributes in the order they were set, children.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELIDOMNode.h"

#include <string_view>

class KOVA_PLATFORM_API QELIDOMElement : public QELIDOMNode {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMElement"; }
    static bool Accepts(qel_detail::Kind kind) noexcept { return kind == qel_detail::Kind::Element; }

    int getTagName(QELUnicodeString& name) const { return getNodeName(name); }
    // The attribute of that name, or null (status 0) when the element has none.
    int getAttributeNode(const QELUnicodeString& name, QELIDOMAttr_var& attribute) const;
    // The same for a narrow name, built into no string; a null name finds
    // nothing.
    int getAttributeNode(const char* name, QELIDOMAttr_var& attribute) const;
    // The value of the attribute of that name, in place: true and a view of
    // it when the element has one; false, `value` unchanged, when it has none
    // or `name` is null. The view stays valid while the document lives and
    // the attribute keeps that value. Names are interned, so a name the
    // document never held costs one hash probe, and one it holds a pointer
    // comparison per attribute.
    bool getAttribute(const char* name, std::string_view& value) const noexcept;
    // The text of a value element, in place: true and a view of the text
    // when the element's only child is a text node; false, `text` unchanged,
    // when it has no child, several, or one of another kind. The view stays
    // valid while the document lives.
    bool getTextValue(std::string_view& text) const noexcept;
    // The first child element whose tag is exactly `tagName`; when there is
    // none, `element` is left as it was (status 0 either way). A null or
    // empty tag finds nothing.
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
