// One XML engine's way of doing the assembly workload: write the document of
// N Parts to a file, and read a file back into a checksum. The functions own
// every document they make and free it before they return.
#pragma once

#include "AssemblyWorkload.h"

#include <memory>
#include <string>

namespace assembly {

// A document an engine has parsed, kept until it is destroyed: a READ taken
// apart into its parse, its walk and its free, so that each can be timed
// alone. Destroying it frees the engine's document.
class ParsedDocument {
public:
    virtual ~ParsedDocument() = default;
    // Folds every Part, in document order, into `checksum`, as the engine's
    // read does after its parse; false when the document has no root.
    virtual bool Walk(Checksum& checksum) = 0;
};

struct Engine {
    const char* name;
    const char* version;
    // Builds the document of `parts` Parts and saves it indented as UTF-8 to
    // `path`; false when any step fails. Null for an engine that only reads.
    bool (*write)(const std::string& path, int parts);
    // Parses `path` and folds every Part, in document order, into
    // `checksum`; false when the file does not parse. A Part that lacks a
    // value marks the checksum broken.
    bool (*read)(const std::string& path, Checksum& checksum);
    // Parses `path` into a document of the engine's, with the options of its
    // read; null when the file does not parse. Null where the harness does
    // not time a READ's steps apart.
    std::unique_ptr<ParsedDocument> (*parse)(const std::string& path) = nullptr;
};

// Each is defined only when its engine was found at configure time.
const Engine& OursEngine();
const Engine& Libxml2Engine();
const Engine& PugixmlEngine();
const Engine& Tinyxml2Engine();
const Engine& XercesEngine();
const Engine& ExpatEngine();

}  // namespace assembly
