// The standard Header block of a document as hxmxml reports it: read from
// the DOM into plain strings, then printed as aligned text or as JSON.
#pragma once

#include "QELIDOMElement.h"

#include <string>

namespace hxmxml {

struct HeaderField {
    bool present = false;
    std::string text;  // the element's direct text; empty when absent
};

struct HeaderBlock {
    std::string versionTag;  // empty when Header has no version element
    HeaderField version;
    HeaderField generator;
    HeaderField created;
    bool hasProduct = false;
    HeaderField productName;
    HeaderField productSourceFilePath;
    bool hasReference = false;
    HeaderField referenceName;
    HeaderField referenceStorageName;
    HeaderField referenceType;
    HeaderField referenceUniqueID;
};

// Gives false, `header` untouched, unless the root's first child element is
// "Header" (so also for a null root). The version element is Header's first
// child element unless that one bears another field's name; the other
// fields are found by name, and those not found stay absent.
bool ReadHeaderBlock(const QELIDOMElement_var& root, HeaderBlock& header);

// One "Key : value" line per field, keys padded to one width; the version
// line is keyed by its element's tag. Absent fields read "(missing)".
// Control characters in values are escaped; for exact values use the JSON.
std::string HeaderAsText(const HeaderBlock& header);

// A JSON object: "version" {"tag", "text"}, "generator", "created", then
// "product" {"name", "sourceFilePath"} and "reference" {"name",
// "storageName", "type", "uniqueID"} when their blocks exist. Absent
// fields are null; every value is a string, kept as written.
std::string HeaderAsJson(const HeaderBlock& header);

}  // namespace hxmxml
