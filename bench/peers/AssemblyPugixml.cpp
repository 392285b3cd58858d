// The workload on pugixml with its default parse options, which drop the
// indentation's whitespace-only text, and its two-space indented output.
#include "AssemblyEngine.h"

#include <pugixml.hpp>

#include <string>

namespace assembly {
namespace {

// Builds the whole tree in memory, header before Parts, and touches the file only in the final
// save.
bool Write(const std::string& path, int parts) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(kRootTag);
    pugi::xml_node header = root.append_child(kHeaderTag);
    header.append_child(kHeaderVersionTag).text().set(kHeaderVersionText);
    header.append_child(kHeaderGeneratorTag).text().set(kHeaderGeneratorText);
    header.append_child(kHeaderCreatedTag).text().set(kHeaderCreatedText);

    // One buffer serves all Parts. That works because pugixml copies the strings it is given, so
    // the next Fill cannot change nodes already added.
    PartText text{};
    for (int index = 0; index < parts; ++index) {
        text.Fill(index);
        pugi::xml_node part = root.append_child(kPartTag);
        part.append_attribute(kIdName).set_value(text.id);
        part.append_attribute(kNameName).set_value(text.name);
        part.append_attribute(kMassName).set_value(text.mass);
        part.append_attribute(kVisibleName).set_value(text.visible);
        part.append_attribute(kColourName).set_value(text.colour);
        part.append_child(kCountTag).text().set(text.count);
        part.append_child(kLabelTag).text().set(text.label);
        part.append_child(kDensityTag).text().set(text.density);
    }
    // With format_default pugixml writes an XML declaration itself, as the tree has none, and
    // escapes `&` and `<` in the labels. Gives false if the file cannot be written.
    return document.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8);
}

// Shared by Read and PugixmlParsed. Selecting children by the Part tag passes over the header.
bool Walk(const pugi::xml_document& document, Checksum& checksum) {
    const pugi::xml_node root = document.document_element();
    for (const pugi::xml_node part : root.children(kPartTag)) {
        // pugixml gives an empty string, not null, for a missing attribute or child, so the
        // chained lookups need no null checks; an absent value fails its test below.
        const std::string_view visible = part.attribute(kVisibleName).value();
        int id = 0, count = 0;
        double mass = 0, density = 0;
        std::uint32_t colour = 0;
        // Stops at the first value that does not parse, leaving the later ones at zero; the Part
        // is then dropped, so those zeros are not hashed. Name and label are not tested: if absent
        // they enter the checksum as empty text.
        const bool ok = ParseInt(part.attribute(kIdName).value(), id) &&
                        ParseReal(part.attribute(kMassName).value(), mass) &&
                        (visible == "True" || visible == "False") &&
                        ParseColour(part.attribute(kColourName).value(), colour) &&
                        ParseInt(part.child(kCountTag).text().get(), count) &&
                        ParseReal(part.child(kDensityTag).text().get(), density);
        if (!ok) {
            checksum.MarkBroken();
            continue;
        }
        checksum.AddPart(id, part.attribute(kNameName).value(), mass, visible == "True", colour, count,
                         part.child(kLabelTag).text().get(), density);
    }
    // False only when there is no root element; broken Parts are reported through the checksum.
    return !root.empty();
}

bool Read(const std::string& path, Checksum& checksum) {
    pugi::xml_document document;
    if (!document.load_file(path.c_str())) return false;
    return Walk(document, checksum);
}

// Owns the loaded tree, so Walk can run without reading the file again.
class PugixmlParsed : public ParsedDocument {
public:
    bool Parse(const std::string& path) { return static_cast<bool>(_document.load_file(path.c_str())); }

    // The qualification is needed: inside the class, plain Walk would find this one-argument
    // member and hide the free function.
    bool Walk(Checksum& checksum) override { return assembly::Walk(_document, checksum); }

private:
    pugi::xml_document _document;
};

// Null if pugixml cannot load or parse the file.
std::unique_ptr<ParsedDocument> Parse(const std::string& path) {
    auto parsed = std::make_unique<PugixmlParsed>();
    if (!parsed->Parse(path)) return nullptr;
    return parsed;
}

}  // namespace

// `version` is declared before `engine`, whose initializer takes its c_str(), and is static so
// that the pointer stays valid. In the minor part % and / group left to right: 1130 % 1000 is 130,
// and 130 / 10 is 13.
const Engine& PugixmlEngine() {
    // PUGIXML_VERSION is major * 1000 + minor * 10: 1130 for 1.13.
    static const std::string version =
        std::to_string(PUGIXML_VERSION / 1000) + "." + std::to_string(PUGIXML_VERSION % 1000 / 10);
    static const Engine engine{"pugixml", version.c_str(), &Write, &Read, &Parse};
    return engine;
}

}  // namespace assembly
