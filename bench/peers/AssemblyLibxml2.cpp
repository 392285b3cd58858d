// The workload on libxml2's tree API, written as a careful user would: the
// attribute and text contents are read in place, never copied out with
// xmlGetProp or xmlNodeGetContent.
#include "AssemblyEngine.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace assembly {
namespace {

// Writes and reads the Part document through libxml2's in-memory tree. Write builds the root, the
// header and one Part per index from the texts that PartText fills in, then saves the tree
// indented as UTF-8. Read parses the whole file, walks the root's children, gathers views of each
// Part's texts and converts them before adding the Part to the checksum. The views point into the
// tree, so the document is freed only after the walk.
const xmlChar* Name(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// A string_view must not be built from a null pointer, so null becomes an empty view.
std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

bool Write(const std::string& path, int parts) {
    xmlDocPtr document = xmlNewDoc(Name("1.0"));
    if (document == nullptr) return false;
    xmlNodePtr root = xmlNewDocNode(document, nullptr, Name(kRootTag), nullptr);
    // From here on the document owns the root and all that is added below it, so the one
    // xmlFreeDoc call releases the whole tree.
    xmlDocSetRootElement(document, root);
    xmlNodePtr header = xmlNewChild(root, nullptr, Name(kHeaderTag), nullptr);
    xmlNewTextChild(header, nullptr, Name(kHeaderVersionTag), Name(kHeaderVersionText));
    xmlNewTextChild(header, nullptr, Name(kHeaderGeneratorTag), Name(kHeaderGeneratorText));
    xmlNewTextChild(header, nullptr, Name(kHeaderCreatedTag), Name(kHeaderCreatedText));

    // libxml2 returns null when asked to add a child to a null parent, so one check here covers
    // both nodes.
    bool ok = root != nullptr && header != nullptr;
    PartText text{};
    for (int index = 0; index < parts && ok; ++index) {
        text.Fill(index);
        xmlNodePtr part = xmlNewChild(root, nullptr, Name(kPartTag), nullptr);
        ok = part != nullptr;
        // Each step runs only if those before it succeeded, so a null part is not used, and the
        // first failure also ends the loop.
        ok = ok && xmlNewProp(part, Name(kIdName), Name(text.id)) != nullptr;
        ok = ok && xmlNewProp(part, Name(kNameName), Name(text.name)) != nullptr;
        ok = ok && xmlNewProp(part, Name(kMassName), Name(text.mass)) != nullptr;
        ok = ok && xmlNewProp(part, Name(kVisibleName), Name(text.visible)) != nullptr;
        ok = ok && xmlNewProp(part, Name(kColourName), Name(text.colour)) != nullptr;
        // xmlNewTextChild, not xmlNewChild: the label's "&" and "<" are text.
        ok = ok && xmlNewTextChild(part, nullptr, Name(kCountTag), Name(text.count)) != nullptr;
        ok = ok && xmlNewTextChild(part, nullptr, Name(kLabelTag), Name(text.label)) != nullptr;
        ok = ok && xmlNewTextChild(part, nullptr, Name(kDensityTag), Name(text.density)) != nullptr;
    }
    // The call returns the number of bytes written, or -1 on failure. It is skipped when the tree
    // is incomplete, so no partial tree is saved.
    ok = ok && xmlSaveFormatFileEnc(path.c_str(), document, "UTF-8", 1) >= 0;
    xmlFreeDoc(document);
    return ok;
}

// The text of an attribute or value element that holds exactly one text node.
std::string_view TextOf(const xmlNode* node) {
    const xmlNode* child = node->children;
    // An empty value has no child node, and one that a comment or CDATA section splits has several
    // or another type. Each of these gives an empty view.
    if (child == nullptr || child->next != nullptr || child->type != XML_TEXT_NODE) return {};
    return View(child->content);
}

// Looks at direct children only and returns the first match, or null when there is none.
const xmlNode* ChildElement(const xmlNode* parent, const char* tag) {
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE &&
            std::strcmp(reinterpret_cast<const char*>(child->name), tag) == 0) {
            return child;
        }
    }
    return nullptr;
}

bool Read(const std::string& path, Checksum& checksum) {
    // NONET keeps the parser off the network. Blank text is not stripped, so the indentation stays
    // in the tree as text nodes, which the type test below skips along with the header element.
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    if (document == nullptr) return false;
    const xmlNode* root = xmlDocGetRootElement(document);
    for (const xmlNode* part = root ? root->children : nullptr; part != nullptr; part = part->next) {
        if (part->type != XML_ELEMENT_NODE ||
            std::strcmp(reinterpret_cast<const char*>(part->name), kPartTag) != 0) {
            continue;
        }
        std::string_view id, name, mass, visible, colour;
        for (const xmlAttr* attribute = part->properties; attribute != nullptr; attribute = attribute->next) {
            const char* attributeName = reinterpret_cast<const char*>(attribute->name);
            // An xmlAttr starts with the same fields as an xmlNode, children among them, which is
            // why TextOf can take an attribute.
            const std::string_view value = TextOf(reinterpret_cast<const xmlNode*>(attribute));
            if (std::strcmp(attributeName, kIdName) == 0) id = value;
            else if (std::strcmp(attributeName, kNameName) == 0) name = value;
            else if (std::strcmp(attributeName, kMassName) == 0) mass = value;
            else if (std::strcmp(attributeName, kVisibleName) == 0) visible = value;
            else if (std::strcmp(attributeName, kColourName) == 0) colour = value;
        }
        const xmlNode* count = ChildElement(part, kCountTag);
        const xmlNode* label = ChildElement(part, kLabelTag);
        const xmlNode* density = ChildElement(part, kDensityTag);
        int idValue = 0, countValue = 0;
        double massValue = 0, densityValue = 0;
        std::uint32_t colourValue = 0;
        // The null tests stand before the TextOf calls that would follow the pointer. The label
        // only has to exist; its text may be empty.
        const bool ok = ParseInt(id, idValue) && ParseReal(mass, massValue) &&
                        (visible == "True" || visible == "False") && ParseColour(colour, colourValue) &&
                        count != nullptr && ParseInt(TextOf(count), countValue) && label != nullptr &&
                        density != nullptr && ParseReal(TextOf(density), densityValue);
        if (!ok) {
            // A broken Part does not end the walk or make Read return false; the caller learns of
            // it from the checksum.
            checksum.MarkBroken();
            continue;
        }
        checksum.AddPart(idValue, name, massValue, visible == "True", colourValue, countValue, TextOf(label),
                         densityValue);
    }
    xmlFreeDoc(document);
    return root != nullptr;
}

}  // namespace

const Engine& Libxml2Engine() {
    // This version is fixed when compiling, from libxml2's headers.
    static const Engine engine{"libxml2", LIBXML_DOTTED_VERSION, &Write, &Read};
    return engine;
}

}  // namespace assembly
