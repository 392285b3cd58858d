// Read-only helpers over the platform DOM for hxmxml: names, element
// children and the text of value elements. They never change a document.
#pragma once

#include "QELIDOMElement.h"
#include "QELIDOMNode.h"

#include <string>

namespace hxmxml {

// The node's name; empty for a null node.
std::string NodeName(const QELIDOMNode_var& node);

// True for an element node; false for null and every other kind.
bool IsElement(const QELIDOMNode_var& node);

// True for text and CDATA nodes; false for null.
bool IsText(const QELIDOMNode_var& node);

// The first child element of `parent`, skipping text, comments and the
// like; null when there is none or `parent` is null.
QELIDOMElement_var FirstChildElement(const QELIDOMElement_var& parent);

// The first child element of `parent` whose tag is exactly `name`; null
// when there is none or `parent` is null.
QELIDOMElement_var ChildElementNamed(const QELIDOMElement_var& parent, const char* name);

// The text directly under `element`: its text children joined in order,
// other children ignored; empty for null or an empty element.
std::string DirectText(const QELIDOMElement_var& element);

// A value element has children and all of them are text. Gives true and
// the joined text for one; false and `text` untouched otherwise (an empty
// element, a container, mixed content, null).
bool ValueText(const QELIDOMElement_var& element, std::string& text);

}  // namespace hxmxml
