/*
 * Wraps the status-returning DOM calls in helpers that give plain results, so callers need no
 * error handling of their own. A failed call looks like absence: an empty name, no child or no
 * text. The child searches and text readers all get their list and count from Children and test
 * each node with IsElement or IsText, which rest on NodeType.
 */
#include "DomText.h"

#include "QELIDOMNodeList.h"

#include <utility>

namespace hxmxml {

namespace {

unsigned short NodeType(const QELIDOMNode_var& node) {
    unsigned short type = 0;
    // 0 stands for "no type": DOM node types start at 1, so null and failed nodes match neither
    // IsElement nor IsText.
    if (node == nullptr || node->getNodeType(type) < 0) return 0;
    return type;
}

// Children of `node` as a list and its length; a null list for null.
unsigned int Children(const QELIDOMNode_var& node, QELIDOMNodeList_var& children) {
    unsigned int length = 0;
    // Every failure gives a count of 0, so the callers' loops do not run and never touch a list
    // that may be null.
    if (node == nullptr || node->getChildNodes(children) < 0 || children == nullptr) return 0;
    if (children->getLength(length) < 0) return 0;
    return length;
}

}  // namespace

std::string NodeName(const QELIDOMNode_var& node) {
    QELUnicodeString name;
    if (node == nullptr || node->getNodeName(name) < 0) return std::string();
    return name.Str();
}

bool IsElement(const QELIDOMNode_var& node) {
    return NodeType(node) == QEL_ELEMENT_NODE;
}

bool IsText(const QELIDOMNode_var& node) {
    const unsigned short type = NodeType(node);
    return type == QEL_TEXT_NODE || type == QEL_CDATA_SECTION_NODE;
}

QELIDOMElement_var FirstChildElement(const QELIDOMElement_var& parent) {
    QELIDOMNodeList_var children;
    const unsigned int count = Children(parent, children);
    for (unsigned int i = 0; i < count; ++i) {
        QELIDOMNode_var child;
        // An unreadable child ends the search as if there were no more children.
        if (children->item(i, child) < 0) break;
        if (IsElement(child)) return QELIDOMElement_var(child);
    }
    return QELIDOMElement_var();
}

QELIDOMElement_var ChildElementNamed(const QELIDOMElement_var& parent, const char* name) {
    QELIDOMNodeList_var children;
    const unsigned int count = Children(parent, children);
    for (unsigned int i = 0; i < count; ++i) {
        QELIDOMNode_var child;
        if (children->item(i, child) < 0) break;
        // Looks at direct children only; an element of that name further down is not found.
        if (IsElement(child) && NodeName(child) == name) return QELIDOMElement_var(child);
    }
    return QELIDOMElement_var();
}

// For `<a>x<b>y</b>z</a>` this gives "xz": the text inside b is not directly under a. If a child
// cannot be fetched, the text gathered so far is returned.
std::string DirectText(const QELIDOMElement_var& element) {
    std::string text;
    QELIDOMNodeList_var children;
    const unsigned int count = Children(element, children);
    for (unsigned int i = 0; i < count; ++i) {
        QELIDOMNode_var child;
        if (children->item(i, child) < 0) break;
        QELUnicodeString value;
        if (IsText(child) && child->getNodeValue(value) >= 0) text += value.View();
    }
    return text;
}

// Stricter than DirectText: a single child that is not text, even a comment, makes it false.
// `<a>x<![CDATA[y]]></a>` gives "xy".
bool ValueText(const QELIDOMElement_var& element, std::string& text) {
    QELIDOMNodeList_var children;
    const unsigned int count = Children(element, children);
    if (count == 0) return false;
    // Collected apart from `text`, because a later child can still turn the result to false.
    std::string joined;
    for (unsigned int i = 0; i < count; ++i) {
        QELIDOMNode_var child;
        QELUnicodeString value;
        if (children->item(i, child) < 0 || !IsText(child) || child->getNodeValue(value) < 0) return false;
        joined += value.View();
    }
    text = std::move(joined);
    return true;
}

}  // namespace hxmxml
