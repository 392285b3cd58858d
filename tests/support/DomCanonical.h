// The canonical form of a document the builder read, in the text that
// CanonicalXmlSink writes from the parser's events: so the tree that the
// builder's own sink builds can be compared with what the parser said.
// Comments are left out, as there; adjacent text nodes write as one text.
// An explicit stack walks trees of any depth.
#pragma once

#include "CanonicalXml.h"
#include "QELIDOMDocument.h"
#include "QELIDOMNamedNodeMap.h"
#include "QELIDOMNode.h"
#include "QELIDOMNodeList.h"
#include "QELXMLDOMService.h"

#include <string>
#include <utility>
#include <vector>

inline std::string DomCanonicalText(const QELIDOMDocument_var& document) {
    struct Level {
        QELIDOMNodeList_var children;
        unsigned int count = 0;
        unsigned int next = 0;
        std::string name;  // empty for the document
    };
    std::string out;
    std::vector<Level> stack;
    auto enter = [&stack](const QELIDOMNode_var& node, std::string name) {
        Level level;
        level.name = std::move(name);
        if (node->getChildNodes(level.children) == QEL_OK) level.children->getLength(level.count);
        stack.push_back(std::move(level));
    };
    enter(QELIDOMNode_var(document), "");
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.count) {
            if (!top.name.empty()) out += "</" + top.name + ">";
            stack.pop_back();
            continue;
        }
        QELIDOMNode_var child;
        top.children->item(top.next++, child);
        unsigned short type = 0;
        child->getNodeType(type);
        QELUnicodeString name, value;
        child->getNodeName(name);
        child->getNodeValue(value);
        if (type == QEL_TEXT_NODE || type == QEL_CDATA_SECTION_NODE) {
            AppendCanonicalText(out, value.Str());
        } else if (type == QEL_PROCESSING_INSTRUCTION_NODE) {
            AppendCanonicalPi(out, name.Str(), value.Str());
        } else if (type == QEL_ELEMENT_NODE) {
            std::vector<std::pair<std::string, std::string>> attributes;
            QELIDOMNamedNodeMap_var map;
            unsigned int count = 0;
            if (child->getAttributes(map) == QEL_OK && map != nullptr) map->getLength(count);
            for (unsigned int i = 0; i < count; ++i) {
                QELIDOMNode_var attribute;
                map->item(i, attribute);
                QELUnicodeString attributeName, attributeValue;
                attribute->getNodeName(attributeName);
                attribute->getNodeValue(attributeValue);
                attributes.emplace_back(attributeName.Str(), attributeValue.Str());
            }
            AppendCanonicalStartTag(out, name.Str(), std::move(attributes));
            enter(child, name.Str());
        }
    }
    return out;
}
