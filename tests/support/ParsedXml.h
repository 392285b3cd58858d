// A document parsed from text in memory, for tests that need DOM elements
// without a file. Root() is null when the text did not parse.
#pragma once

#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELXMLDOMService.h"

#include <cstring>

class ParsedXml {
public:
    explicit ParsedXml(const char* xml) {
        QELIXMLDOMDocumentBuilder_var builder;
        CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
        if (builder == nullptr) return;
        if (builder->parseMemory(xml, std::strlen(xml), _document) < 0 || _document == nullptr) return;
        _document->getDocumentElement(_root);
    }

    QELIDOMDocument_var& Document() { return _document; }
    QELIDOMElement_var& Root() { return _root; }

private:
    QELIDOMDocument_var _document;
    QELIDOMElement_var _root;
};
