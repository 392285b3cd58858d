#include "QELIDOMNode.h"

#include "detail/DomNodes.h"

#include <cstring>

using namespace qel_detail;

namespace {

QELIDOMNode* Mutable(const QELIDOMNode* node) noexcept {
    return const_cast<QELIDOMNode*>(node);
}

// Takes `child` out of its parent's children; nothing when it has none.
void Detach(DomDocument& doc, QELIDOMNode* child) noexcept {
    QELIDOMNode** slot = ParentSlot(child);
    QELIDOMNode* parent = *slot;
    if (parent == nullptr) return;
    QELIDOMNode** items;
    std::uint32_t* count;
    if (parent->GetKind() == Kind::Element) {
        DomElement* e = AsElement(parent);
        items = e->_nodes + e->AttributeCount();
        count = &e->_childCount;
    } else {
        items = doc._children;
        count = &doc._childCount;
        if (child == doc._documentElement) doc._documentElement = nullptr;
    }
    // From the back: the node moved is most often one just appended.
    for (std::uint32_t i = *count; i-- > 0;) {
        if (items[i] == child) {
            std::memmove(items + i, items + i + 1, sizeof(QELIDOMNode*) * (*count - i - 1));
            --*count;
            break;
        }
    }
    *slot = nullptr;
}

}  // namespace

int QELIDOMNode::getNodeName(QELUnicodeString& name) const {
    switch (_kind) {
    case Kind::Element: name = AsElement(this)->_name->View(); break;
    case Kind::Attribute: name = static_cast<const DomAttr*>(this)->_name->View(); break;
    case Kind::Text: name = "#text"; break;
    case Kind::CDataSection: name = "#cdata-section"; break;
    case Kind::Comment: name = "#comment"; break;
    case Kind::ProcessingInstruction:
        name = static_cast<const DomProcessingInstruction*>(this)->_target->View();
        break;
    case Kind::Document: name = "#document"; break;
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
    default: value = std::string_view(); break;
    }
    return QEL_OK;
}

int QELIDOMNode::getNodeType(unsigned short& type) const {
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
    const ChildSpan span = DomDocument::From(this)->Children(this);
    child = span.count != 0 ? QELIDOMNode_var(span.items[0]) : QELIDOMNode_var();
    return QEL_OK;
}

int QELIDOMNode::getLastChild(QELIDOMNode_var& child) const {
    const ChildSpan span = DomDocument::From(this)->Children(this);
    child = span.count != 0 ? QELIDOMNode_var(span.items[span.count - 1]) : QELIDOMNode_var();
    return QEL_OK;
}

int QELIDOMNode::getParentNode(QELIDOMNode_var& parent) const {
    QELIDOMNode** slot = ParentSlot(Mutable(this));
    parent = slot != nullptr && *slot != nullptr ? QELIDOMNode_var(*slot) : QELIDOMNode_var();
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
    if (node->GetRefOwner() != GetRefOwner()) return QEL_E_WRONG_DOCUMENT;
    const Kind kind = node->GetKind();
    if (kind == Kind::Attribute || kind == Kind::Document) return QEL_E_HIERARCHY;
    if (_kind != Kind::Element && _kind != Kind::Document) return QEL_E_HIERARCHY;
    DomDocument& doc = *DomDocument::From(this);
    if (_kind == Kind::Document) {
        if (kind == Kind::Text || kind == Kind::CDataSection) return QEL_E_HIERARCHY;
        if (kind == Kind::Element && doc._documentElement != nullptr && doc._documentElement != node)
            return QEL_E_HIERARCHY;
    } else if (node == this) {
        return QEL_E_HIERARCHY;
    } else if (kind == Kind::Element && AsElement(node)->_childCount != 0) {
        // The new child must not be one of this node's ancestors; a node
        // without children is none, which spares the walk when a deep tree
        // grows at its bottom.
        for (QELIDOMNode* up = this; up != nullptr;) {
            if (up == node) return QEL_E_HIERARCHY;
            QELIDOMNode** slot = ParentSlot(up);
            up = slot != nullptr ? *slot : nullptr;
        }
    }
    Detach(doc, node);
    bool ok;
    if (_kind == Kind::Element) {
        ok = doc.AppendChild(*AsElement(this), node);
    } else {
        ok = doc.AppendTopLevel(node);
        if (ok && kind == Kind::Element) doc._documentElement = AsElement(node);
    }
    if (!ok) return QEL_E_FAIL;
    *ParentSlot(node) = this;
    return QEL_OK;
}
