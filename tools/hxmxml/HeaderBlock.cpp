/*
 * Copies the Header block from the DOM into a HeaderBlock and prints that as text or JSON.
 * ReadHeaderBlock does all the DOM access; the two printers work on the copied strings alone. Each
 * field records whether its element was there, so both outputs can tell a missing element from an
 * empty one. The product and reference groups are read and printed only when their enclosing
 * element exists.
 */
#include "HeaderBlock.h"

#include "DomText.h"
#include "Quoting.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace hxmxml {

namespace {

constexpr const char* kHeader = "Header";
constexpr const char* kGenerator = "Generator";
constexpr const char* kCreated = "Created";
// Compared character by character with the document's tags, so this exact spelling decides whether
// the block is found.
constexpr const char* kProduct = "ProductStrutureInfo";
constexpr const char* kReference = "PartReferenceInfo";

HeaderField ReadField(const QELIDOMElement_var& parent, const char* name) {
    HeaderField field;
    const QELIDOMElement_var element = ChildElementNamed(parent, name);
    if (element != nullptr) {
        // Set even when the element has no text: `<Created/>` is present and empty, not missing.
        field.present = true;
        field.text = DirectText(element);
    }
    return field;
}

// Columns, not bytes: a tag may hold non-ASCII letters.
std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character
        // counts once. "é" is the bytes C3 A9 and counts as 1.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++width;
    }
    return width;
}

// Tells ReadHeaderBlock that Header's first element is a known field and so not the version
// element. A new field directly under Header must be added here too, or it would pass for the
// version when it comes first.
bool IsNamedField(const std::string& tag) {
    for (const char* name : {kGenerator, kCreated, kProduct, kReference}) {
        if (tag == name) return true;
    }
    return false;
}

std::string JsonField(const HeaderField& field) {
    return field.present ? Quoted(field.text) : std::string("null");
}

}  // namespace

bool ReadHeaderBlock(const QELIDOMElement_var& root, HeaderBlock& header) {
    const QELIDOMElement_var block = FirstChildElement(root);
    // Only the first child element is considered; a Header after some other element is not looked
    // for.
    if (block == nullptr || NodeName(block) != kHeader) return false;

    HeaderBlock read;
    const QELIDOMElement_var first = FirstChildElement(block);
    const std::string firstTag = NodeName(first);
    // The version element has no fixed tag, so it is known by its place. A Header that starts with
    // Generator has no version, and versionTag stays empty.
    if (first != nullptr && !IsNamedField(firstTag)) {
        read.versionTag = firstTag;
        read.version.present = true;
        read.version.text = DirectText(first);
    }
    read.generator = ReadField(block, kGenerator);
    read.created = ReadField(block, kCreated);

    // Product and reference fields are looked up inside their own block, not directly under
    // Header.
    const QELIDOMElement_var product = ChildElementNamed(block, kProduct);
    if (product != nullptr) {
        read.hasProduct = true;
        read.productName = ReadField(product, "ProductName");
        read.productSourceFilePath = ReadField(product, "ProductSourceFilePath");
    }
    const QELIDOMElement_var reference = ChildElementNamed(block, kReference);
    if (reference != nullptr) {
        read.hasReference = true;
        read.referenceName = ReadField(reference, "ReferenceName");
        read.referenceStorageName = ReadField(reference, "ReferenceStorageName");
        read.referenceType = ReadField(reference, "ReferenceType");
        read.referenceUniqueID = ReadField(reference, "ReferenceUniqueID");
    }
    header = std::move(read);
    return true;
}

std::string HeaderAsText(const HeaderBlock& header) {
    // The list holds pointers into `header`, which outlives it, while the keys are copies. Without
    // a version element there is no tag to show, so "Version" stands in as the key.
    std::vector<std::pair<std::string, const HeaderField*>> lines;
    lines.emplace_back(header.version.present ? header.versionTag : "Version", &header.version);
    lines.emplace_back(kGenerator, &header.generator);
    lines.emplace_back(kCreated, &header.created);
    if (header.hasProduct) {
        lines.emplace_back("ProductName", &header.productName);
        lines.emplace_back("ProductSourceFilePath", &header.productSourceFilePath);
    }
    if (header.hasReference) {
        lines.emplace_back("ReferenceName", &header.referenceName);
        lines.emplace_back("ReferenceStorageName", &header.referenceStorageName);
        lines.emplace_back("ReferenceType", &header.referenceType);
        lines.emplace_back("ReferenceUniqueID", &header.referenceUniqueID);
    }

    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, DisplayWidth(line.first));

    std::string out;
    for (const auto& [key, field] : lines) {
        out += key;
        // `width` is the largest of these same widths, so the subtraction cannot go below zero. If
        // "Generator" (9) is the longest key, "Created" (7) gets two blanks.
        out.append(width - DisplayWidth(key), ' ');
        // No blank after the colon of an empty value: no trailing blanks.
        out += " :";
        // A missing element and an empty one print differently: "(missing)" against nothing after
        // the colon.
        if (!field->present) {
            out += " (missing)";
        } else if (!field->text.empty()) {
            out += ' ';
            AppendPrintable(out, field->text);
        }
        out += '\n';
    }
    return out;
}

std::string HeaderAsJson(const HeaderBlock& header) {
    std::string out = "{\n  \"version\": ";
    // "version" is written in either case, so each later member can begin with its own comma.
    if (header.version.present) {
        out += "{\"tag\": " + Quoted(header.versionTag) + ", \"text\": " + Quoted(header.version.text) + "}";
    } else {
        out += "null";
    }
    out += ",\n  \"generator\": " + JsonField(header.generator);
    out += ",\n  \"created\": " + JsonField(header.created);
    // Without the block the whole member is left out; with it, a field not found inside becomes
    // null.
    if (header.hasProduct) {
        out += ",\n  \"product\": {\"name\": " + JsonField(header.productName);
        out += ", \"sourceFilePath\": " + JsonField(header.productSourceFilePath) + "}";
    }
    if (header.hasReference) {
        out += ",\n  \"reference\": {\"name\": " + JsonField(header.referenceName);
        out += ", \"storageName\": " + JsonField(header.referenceStorageName);
        out += ", \"type\": " + JsonField(header.referenceType);
        out += ", \"uniqueID\": " + JsonField(header.referenceUniqueID) + "}";
    }
    out += "\n}\n";
    return out;
}

}  // namespace hxmxml
