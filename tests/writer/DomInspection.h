// Small read-only helpers for the writer's tests: walk what the writer built
// and parse what it saved, through the platform's DOM only.
#pragma once

#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIDOMNode.h"
#include "QELIXMLDOMDocumentBuilder.h"
#include "QELListValQELUnicodeString.h"
#include "QELUnicodeString.h"
#include "QELXMLDOMService.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dom {

inline std::string Name(const QELIDOMNode_var& node) {
    QELUnicodeString name;
    node->getNodeName(name);
    return name.Str();
}

inline unsigned short Type(const QELIDOMNode_var& node) {
    unsigned short type = 0;
    node->getNodeType(type);
    return type;
}

// Every child node, whatever its type, in document order.
inline std::vector<QELIDOMNode_var> ChildNodes(const QELIDOMNode_var& node) {
    std::vector<QELIDOMNode_var> nodes;
    QELIDOMNodeList_var list;
    node->getChildNodes(list);
    unsigned int length = 0;
    list->getLength(length);
    for (unsigned int i = 0; i < length; ++i) {
        QELIDOMNode_var child;
        list->item(i, child);
        nodes.push_back(child);
    }
    return nodes;
}

// The child elements, skipping the blank text that indentation leaves
// between them in a parsed file.
inline std::vector<QELIDOMElement_var> ChildElements(const QELIDOMNode_var& node) {
    std::vector<QELIDOMElement_var> elements;
    for (const QELIDOMNode_var& child : ChildNodes(node)) {
        if (Type(child) == QEL_ELEMENT_NODE) elements.emplace_back(child);
    }
    return elements;
}

inline std::vector<std::string> ChildNames(const QELIDOMNode_var& node) {
    std::vector<std::string> names;
    for (const QELIDOMElement_var& child : ChildElements(node)) names.push_back(Name(child));
    return names;
}

// The text of a value element; "<not a value element>" unless its only
// child is one text node.
inline std::string ValueText(const QELIDOMNode_var& element) {
    const std::vector<QELIDOMNode_var> children = ChildNodes(element);
    if (children.size() != 1 || Type(children[0]) != QEL_TEXT_NODE) return "<not a value element>";
    QELUnicodeString text;
    children[0]->getNodeValue(text);
    return text.Str();
}

inline unsigned int AttributeCount(const QELIDOMElement_var& element) {
    QELIDOMNamedNodeMap_var attributes;
    element->getAttributes(attributes);
    unsigned int length = 0;
    if (attributes != nullptr) attributes->getLength(length);
    return length;
}

// The attribute's value, or "<missing>".
inline std::string Attribute(const QELIDOMElement_var& element, const char* name) {
    QELIDOMAttr_var attribute;
    element->getAttributeNode(QELUnicodeString(name), attribute);
    if (attribute == nullptr) return "<missing>";
    QELUnicodeString value;
    attribute->getValue(value);
    return value.Str();
}

// The first child element of that name, null when there is none.
inline QELIDOMElement_var Child(const QELIDOMNode_var& node, const std::string& name) {
    for (const QELIDOMElement_var& child : ChildElements(node)) {
        if (Name(child) == name) return child;
    }
    return QELIDOMElement_var();
}

// The root element of the file at `path` as the platform parses it; null
// when the file does not parse.
inline QELIDOMElement_var ParseFile(const std::string& path) {
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    QELListValQELUnicodeString names;
    QELListValQELUnicodeString values;
    names.Append(QELUnicodeString("QELDoValidation"));
    values.Append(QELUnicodeString("false"));
    QELIDOMDocument_var document;
    QELIDOMElement_var root;
    if (builder->parse(QELUnicodeString(path.c_str()), document, names, values, QELISAXEntityResolver_var(),
                       QELISAXErrorHandler_var()) < 0 ||
        document == nullptr) {
        return root;
    }
    document->getDocumentElement(root);
    return root;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace dom
