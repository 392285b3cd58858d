// Forward declarations of the DOM service's interfaces and their counted
// references, so that the interface headers can name each other.
#pragma once

#include "QELBaseUnknown.h"

class QELIXMLDOMDocumentBuilder;
class QELIDOMImplementation;
class QELIDOMNode;
class QELIDOMDocument;
class QELIDOMDocumentType;
class QELIDOMElement;
class QELIDOMAttr;
class QELIDOMText;
class QELIDOMNodeList;
class QELIDOMNamedNodeMap;
class QELISAXEntityResolver;
class QELISAXErrorHandler;

using QELIXMLDOMDocumentBuilder_var = QELVar<QELIXMLDOMDocumentBuilder>;
using QELIDOMImplementation_var = QELVar<QELIDOMImplementation>;
using QELIDOMNode_var = QELVar<QELIDOMNode>;
using QELIDOMDocument_var = QELVar<QELIDOMDocument>;
using QELIDOMDocumentType_var = QELVar<QELIDOMDocumentType>;
using QELIDOMElement_var = QELVar<QELIDOMElement>;
using QELIDOMAttr_var = QELVar<QELIDOMAttr>;
using QELIDOMText_var = QELVar<QELIDOMText>;
using QELIDOMNodeList_var = QELVar<QELIDOMNodeList>;
using QELIDOMNamedNodeMap_var = QELVar<QELIDOMNamedNodeMap>;
using QELISAXEntityResolver_var = QELVar<QELISAXEntityResolver>;
using QELISAXErrorHandler_var = QELVar<QELISAXErrorHandler>;

// Status of a DOM call: negative on failure. On failure every out-reference
// is left as it was.
constexpr int QEL_OK = 0;
constexpr int QEL_E_FAIL = -1;
constexpr int QEL_E_INVALID_ARGUMENT = -2;  // null reference, bad name or text
constexpr int QEL_E_HIERARCHY = -3;         // a child that cannot go there
constexpr int QEL_E_WRONG_DOCUMENT = -4;    // a node of another document
constexpr int QEL_E_INDEX = -5;             // index past the end
constexpr int QEL_E_IO = -6;                // file could not be read or written
constexpr int QEL_E_PARSE = -7;             // not well-formed XML
constexpr int QEL_E_OPTION = -8;            // unknown option name or value
