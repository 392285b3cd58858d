/*
 * Prints the element tree in document order, walking it with a stack of its own. WriteOutline
 * prints an element on entering it, then pushes its child list; the loop takes the next child from
 * the top list and enters it if it is an element. WriteLine builds each line from indent, name,
 * attributes and value text in one buffer shared by the whole walk.
 */
#include "Outline.h"

#include "DomText.h"
#include "QELIDOMAttr.h"
#include "QELIDOMNamedNodeMap.h"
#include "QELIDOMNodeList.h"
#include "Quoting.h"

#include <string>
#include <utility>
#include <vector>

namespace hxmxml {

namespace {

void AppendAttributes(const QELIDOMElement_var& element, std::string& line) {
    QELIDOMNamedNodeMap_var attributes;
    unsigned int count = 0;
    if (element->getAttributes(attributes) < 0 || attributes == nullptr || attributes->getLength(count) < 0) {
        // If the attributes cannot be read, the element still gets its line, just without them.
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        QELIDOMNode_var node;
        if (attributes->item(i, node) < 0) break;
        const QELIDOMAttr_var attribute(node);
        QELUnicodeString value;
        // Leaves out only this attribute; the ones after it are still written.
        if (attribute == nullptr || attribute->getValue(value) < 0) continue;
        line += ' ';
        line += NodeName(node);
        line += '=';
        line += Quoted(value.View());
    }
}

void WriteLine(const QELIDOMElement_var& element, unsigned int depth, std::string& line, std::ostream& out) {
    // assign clears the previous element's line and writes the indent in one step: depth 3 gives
    // six blanks.
    line.assign(static_cast<std::size_t>(depth) * 2, ' ');
    line += NodeName(element);
    AppendAttributes(element, line);
    std::string text;
    if (ValueText(element, text)) {
        line += " = ";
        line += Quoted(text);
    }
    line += '\n';
    out << line;
}

// A child list being walked, and where the walk stands in it.
struct Level {
    QELIDOMNodeList_var children;
    unsigned int count = 0;
    unsigned int next = 0;
};

}  // namespace

void WriteOutline(const QELIDOMElement_var& root, const OutlineOptions& options, std::ostream& out) {
    if (root == nullptr) return;
    std::string line;
    std::vector<Level> stack;

    // Descends into `element` (at depth stack.size()) unless the limit says
    // its children are too deep to print.
    auto enter = [&](const QELIDOMElement_var& element) {
        // The stack holds one Level for each ancestor whose children are being walked, so its size
        // is the depth: 0 for the root, 1 for its children.
        const auto depth = static_cast<unsigned int>(stack.size());
        WriteLine(element, depth, line, out);
        // The element itself is already printed. A limit of 0 therefore shows the root alone, and
        // 1 adds its children.
        if (options.depthLimited && depth >= options.maxDepth) return;
        Level level;
        if (element->getChildNodes(level.children) < 0 || level.children == nullptr ||
            level.children->getLength(level.count) < 0 || level.count == 0) {
            return;
        }
        stack.push_back(std::move(level));
    };

    enter(root);
    while (!stack.empty()) {
        // Fetched again in each round, because enter may push and so move the stack's storage. The
        // reference must not be used after enter is called.
        Level& level = stack.back();
        if (level.next == level.count) {
            stack.pop_back();
            continue;
        }
        QELIDOMNode_var child;
        // `next` moves on before the child is entered, so once that subtree is done the walk
        // resumes at the following sibling.
        if (level.children->item(level.next++, child) < 0) {
            // Marks the list as finished, so the next round pops it and the walk goes on with the
            // parent's siblings.
            level.next = level.count;
            continue;
        }
        if (IsElement(child)) enter(QELIDOMElement_var(child));
    }
}

}  // namespace hxmxml
