// Parses files for hxmxml through one document builder of the platform,
// without validation, as the library's reader does, and saves documents
// through it as the library's writer does. The loader owns its
// builder; each loaded document is owned by its caller's reference.
#pragma once

#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIXMLDOMDocumentBuilder.h"

#include <string>

namespace hxmxml {

struct LoadedDocument {
    QELIDOMDocument_var document;
    QELIDOMElement_var root;
    // When loading failed: what went wrong, and where (1-based, 0 unknown).
    std::string message;
    int line = 0;
    int column = 0;
};

class DocumentLoader {
public:
    DocumentLoader();

    // Gives true with document and root set, or false with the message and
    // position set: for a file that cannot be read, is not well-formed XML,
    // or when no builder could be created. `result` is replaced either way.
    // The path "-" reads standard input to its end.
    bool Load(const std::string& path, LoadedDocument& result);
    // Writes `document` to `path` as indented UTF-8, replacing a file there
    // safely. False with the builder's one-line reason in `message` (which
    // names the path, the step that failed and the system's reason).
    bool Save(const QELIDOMDocument_var& document, const std::string& path, std::string& message);

private:
    QELIXMLDOMDocumentBuilder_var _builder;
};

// How a path is named in messages: "-" is standard input.
std::string DisplayName(const std::string& path);

// "FILE:LINE:COLUMN: error: MESSAGE", leaving out a position that is 0, on
// one line whatever the name or the message hold: their control characters
// are escaped.
std::string FormatLoadError(const std::string& path, const LoadedDocument& failed);

}  // namespace hxmxml
