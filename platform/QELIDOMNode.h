// A node of a DOM document. Nodes belong to their document, which owns them
// all; a node reference keeps the whole document alive. Nodes are never
// freed one by one: a node created and never appended lives until its
// document goes.
#pragma once

#include "KOVAPlatformExport.h"
#include "QELDOMFwd.h"
#include "QELUnicodeString.h"

// DOM's node type numbers.
enum QELDOMNodeType : unsigned short {
    QEL_ELEMENT_NODE = 1,
    QEL_ATTRIBUTE_NODE = 2,
    QEL_TEXT_NODE = 3,
    QEL_CDATA_SECTION_NODE = 4,
    QEL_PROCESSING_INSTRUCTION_NODE = 7,
    QEL_COMMENT_NODE = 8,
    QEL_DOCUMENT_NODE = 9,
    QEL_DOCUMENT_TYPE_NODE = 10,
};

class KOVA_PLATFORM_API QELIDOMNode : public QELBaseUnknown {
public:
    static constexpr const char* InterfaceName() noexcept { return "QELIDOMNode"; }
    static bool Accepts(qel_detail::Kind kind) noexcept {
        return static_cast<unsigned char>(kind) >= 1 && static_cast<unsigned char>(kind) <= 12;
    }

    // The tag for an element, the name for an attribute, the target for a
    // processing instruction; "#text", "#cdata-section", "#comment" or
    // "#document" otherwise.
    int getNodeName(QELUnicodeString& name) const;
    // The text of a text, comment or attribute node, the data of a processing
    // instruction; the empty string for elements and documents.
    int getNodeValue(QELUnicodeString& value) const;
    int getNodeType(unsigned short& type) const;
    // A live view of the children in document order (empty for attributes
    // and text). Asking again gives the same view object. Fails only when
    // memory runs out.
    int getChildNodes(QELIDOMNodeList_var& children) const;
    // The first child, or null when there is none (status 0). QEL_E_FAIL,
    // `child` unchanged, when memory runs out (a parsed element makes the
    // nodes of its indentation, or of its value's text, when they are first
    // asked for).
    int getFirstChild(QELIDOMNode_var& child) const;
    // The last child, or null when there is none (status 0); QEL_E_FAIL as
    // for getFirstChild.
    int getLastChild(QELIDOMNode_var& child) const;
    // The parent, or null for a root, a detached node or an attribute.
    int getParentNode(QELIDOMNode_var& parent) const;
    // A live view of an element's attributes in the order they were set;
    // null (status 0) for every other node.
    int getAttributes(QELIDOMNamedNodeMap_var& attributes) const;
    // Appends `child` as the last child, moving it from its parent if it has
    // one. Refused, with nothing changed: a null child
    // (QEL_E_INVALID_ARGUMENT), a node of another document
    // (QEL_E_WRONG_DOCUMENT), and with QEL_E_HIERARCHY an attribute or
    // document, this node itself or one of its ancestors, any child of a node
    // other than an element or document, text or a second document element
    // under the document.
    int appendChild(const QELIDOMNode_var& child);

protected:
    using QELBaseUnknown::QELBaseUnknown;
    ~QELIDOMNode() = default;
};

#include "QELIDOMNamedNodeMap.h"
#include "QELIDOMNodeList.h"
