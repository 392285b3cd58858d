// One XML engine's way of doing the assembly workload: write the document of
// N Parts to a file, and read a file back into a checksum. The functions own
// every document they make and free it before they return.
#pragma once

#include "AssemblyWorkload.h"

#include <string>

namespace assembly {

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
};

// Each is defined only when its engine was found at configure time.
const Engine& OursEngine();
const Engine& Libxml2Engine();
const Engine& PugixmlEngine();
const Engine& Tinyxml2Engine();
const Engine& XercesEngine();
const Engine& ExpatEngine();

}  // namespace assembly
