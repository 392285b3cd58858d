/*
 * Answers the calls common to all nodes, either by switching on `_kind` and casting to the
 * matching concrete type, or by asking the owning document. The document supplies the children and
 * the list and map views, and a call that needs them fails when it cannot. appendChild runs its
 * checks before it lets the document link the child, so a refusal leaves the tree as it was.
 */
#include "QELIDOMNode.h"

#include "DomNodes.h"

using namespace qel_detail;

int QELIDOMNode::getNodeName(QELUnicodeString& name) const {
    switch (_kind) {
    case Kind::Element: name = AsElement(this)->Name()->View(); break;
    case Kind::Attribute: name = static_cast<const DomAttr*>(this)->Name()->View(); break;
    case Kind::Text: name = "#text"; break;
    case Kind::CDataSection: name = "#cdata-section"; break;
    case Kind::Comment: name = "#comment"; break;
    case Kind::ProcessingInstruction:
        name = static_cast<const DomProcessingInstruction*>(this)->Target()->View();
        break;
    case Kind::Document: name = "#document"; break;
    // Any other kind, a document type among them, fails and leaves `name` unchanged.
    default: return QEL_E_FAIL;
    }
    return QEL_OK;
}

int QELIDOMNode::getNodeValue(QELUnicodeString& value) const {
    switch (_kind) {
    case Kind::Attribute: value = static_cast<const DomAttr*>(this)->Value(); break;
    case Kind::Text:
    case Kind::CDataSection:
    case Kind::Comment: value = static_cast<const DomCharacterData*>(this)->Data(); break;
    case Kind::ProcessingInstruction:
        value = static_cast<const DomProcessingInstruction*>(this)->Data();
        break;
    // Unlike getNodeName, a kind without a value is no error: the caller's string is emptied.
    default: value = std::string_view(); break;
    }
    return QEL_OK;
}

int QELIDOMNode::getNodeType(unsigned short& type) const {
    // The kind's own number is handed out as the node type, so Kind's values must stay equal to
    // those of QELDOMNodeType.
    type = static_cast<unsigned short>(_kind);
    return QEL_OK;
}

int QELIDOMNode::getChildNodes(QELIDOMNodeList_var& children) const {
    const DomNodeList* list = DomDocument::From(this)->ChildList(this);
    if (list == nullptr) return QEL_E_FAIL;
    children = QELIDOMNodeList_var(const_cast<DomNodeList*>(list));
    return QEL_OK;
}

int QELIDOMNode::getFirstChild(QELIDOMNode_var& child) const {
    ChildSpan span;
    if (!DomDocument::From(this)->Children(this, span)) return QEL_E_FAIL;
    child = span.count != 0 ? QELIDOMNode_var(span.items[0]) : QELIDOMNode_var();
    return QEL_OK;
}

int QELIDOMNode::getLastChild(QELIDOMNode_var& child) const {
    ChildSpan span;
    if (!DomDocument::From(this)->Children(this, span)) return QEL_E_FAIL;
    // The test for zero also keeps `count - 1` from wrapping round when there are no children.
    child = span.count != 0 ? QELIDOMNode_var(span.items[span.count - 1]) : QELIDOMNode_var();
    return QEL_OK;
}

int QELIDOMNode::getParentNode(QELIDOMNode_var& parent) const {
    QELIDOMNode* up = ParentOf(this);
    parent = up != nullptr ? QELIDOMNode_var(up) : QELIDOMNode_var();
    return QEL_OK;
}

int QELIDOMNode::getAttributes(QELIDOMNamedNodeMap_var& attributes) const {
    if (_kind != Kind::Element) {
        attributes = nullptr;
        return QEL_OK;
    }
    DomViews* views = DomDocument::From(this)->ViewsOf(AsElement(this));
    if (views == nullptr) return QEL_E_FAIL;
    attributes = QELIDOMNamedNodeMap_var(&views->map);
    return QEL_OK;
}

int QELIDOMNode::appendChild(const QELIDOMNode_var& child) {
    QELIDOMNode* node = child.Get();
    if (node == nullptr) return QEL_E_INVALID_ARGUMENT;
    const RefOwner* owner = GetRefOwner();
    // This must come before the cast of `owner` below and before any link is made, since a node
    // lives only as long as its own document.
    if (node->GetRefOwner() != owner) return QEL_E_WRONG_DOCUMENT;
    const Kind kind = node->GetKind();
    if (kind == Kind::Attribute || kind == Kind::Document) return QEL_E_HIERARCHY;
    if (_kind != Kind::Element && _kind != Kind::Document) return QEL_E_HIERARCHY;
    // The owner of a node is its document (see DomDocument::From).
    DomDocument& doc = *const_cast<DomDocument*>(static_cast<const DomDocument*>(owner));
    // A document needs no test against itself or its ancestors, because a document as the child
    // was refused above.
    if (_kind == Kind::Document) {
        if (kind == Kind::Text || kind == Kind::CDataSection) return QEL_E_HIERARCHY;
        const DomElement* root = doc.DocumentElement();
        // The present root may be appended again, which moves it to the end, for instance behind a
        // comment that followed it.
        if (kind == Kind::Element && root != nullptr && root != node) return QEL_E_HIERARCHY;
    } else if (node == this) {
        return QEL_E_HIERARCHY;
    } else if (kind == Kind::Element && AsElement(node)->ChildCount() != 0) {
        // The new child must not be one of this node's ancestors; a node
        // without children is none, which spares the walk when a deep tree
        // grows at its bottom.
        for (const QELIDOMNode* up = this; up != nullptr; up = ParentOf(up)) {
            // If a holds b and b holds c, appending a to c walks c, b, a and stops here; linking
            // it would close a cycle.
            if (up == node) return QEL_E_HIERARCHY;
        }
    }
    return doc.AppendChild(*this, node) ? QEL_OK : QEL_E_FAIL;
}
