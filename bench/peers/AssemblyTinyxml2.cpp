// The workload on tinyxml2: the document owns every node it makes, and a
// printer writes it indented.
#include "AssemblyEngine.h"

#include <tinyxml2.h>

#include <cstdio>
#include <memory>

namespace assembly {
namespace {

// The # operator does not expand its operand, so the text macro needs a second one in front of it.
// KOVA_BENCH_VERSION expands the tinyxml2 macros first; numbers 10, 0 and 0 then become adjacent
// literals that join into "10.0.0".
#define KOVA_BENCH_TEXT(x) #x
#define KOVA_BENCH_VERSION(a, b, c) KOVA_BENCH_TEXT(a) "." KOVA_BENCH_TEXT(b) "." KOVA_BENCH_TEXT(c)
constexpr const char kVersion[] =
    KOVA_BENCH_VERSION(TINYXML2_MAJOR_VERSION, TINYXML2_MINOR_VERSION, TINYXML2_PATCH_VERSION);

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Indents by two spaces, as the other engines do, rather than tinyxml2's four.
class TwoSpacePrinter : public tinyxml2::XMLPrinter {
public:
    explicit TwoSpacePrinter(std::FILE* file) : XMLPrinter(file) {}

protected:
    // Called by the base printer for the indentation, so depth 2 gives four spaces. Write here is
    // the printer's inherited member, not the function of that name further down.
    void PrintSpace(int depth) override {
        for (int level = 0; level < depth; ++level) Write("  ", 2);
    }
};

// The element belongs to the document from NewElement on, so nothing here is freed by hand.
// SetText copies the text, which lets callers pass a buffer they will overwrite.
XMLElement* AddValue(XMLDocument& document, XMLElement* parent, const char* tag, const char* text) {
    XMLElement* element = document.NewElement(tag);
    element->SetText(text);
    parent->InsertEndChild(element);
    return element;
}

// Inserts the declaration first so that it precedes the root, then builds the full tree before the
// file is opened. If opening fails, the work is discarded and false is returned.
bool Write(const std::string& path, int parts) {
    XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    XMLElement* root = document.NewElement(kRootTag);
    document.InsertEndChild(root);
    XMLElement* header = document.NewElement(kHeaderTag);
    root->InsertEndChild(header);
    AddValue(document, header, kHeaderVersionTag, kHeaderVersionText);
    AddValue(document, header, kHeaderGeneratorTag, kHeaderGeneratorText);
    AddValue(document, header, kHeaderCreatedTag, kHeaderCreatedText);

    PartText text{};
    for (int index = 0; index < parts; ++index) {
        text.Fill(index);
        XMLElement* part = document.NewElement(kPartTag);
        root->InsertEndChild(part);
        part->SetAttribute(kIdName, text.id);
        part->SetAttribute(kNameName, text.name);
        part->SetAttribute(kMassName, text.mass);
        part->SetAttribute(kVisibleName, text.visible);
        part->SetAttribute(kColourName, text.colour);
        AddValue(document, part, kCountTag, text.count);
        AddValue(document, part, kLabelTag, text.label);
        AddValue(document, part, kDensityTag, text.density);
    }
    // The deleter closes the file on the way out if it has not been released. Binary mode keeps
    // the C library from translating line ends.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (file == nullptr) return false;
    TwoSpacePrinter printer(file.get());
    document.Print(&printer);
    // Closing flushes buffered output, so a full disk may show up only in the result of fclose.
    // release() hands the file over so the deleter does not close it twice; if ferror already
    // reports a failure, the deleter does the closing.
    return std::ferror(file.get()) == 0 && std::fclose(file.release()) == 0;
}

// Turns both a missing element and one without text into an empty view, because a string_view must
// not be built from a null pointer. The number parsers then reject the empty text.
std::string_view TextOf(const XMLElement* element) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// A missing attribute becomes an empty view; the element itself must not be null.
std::string_view AttributeOf(const XMLElement* element, const char* name) {
    const char* text = element->Attribute(name);
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The views passed around here point into document, which therefore has to live until AddPart has
// hashed them. The return value covers loading and the presence of a root; bad Parts are reported
// through the checksum.
bool Read(const std::string& path, Checksum& checksum) {
    XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) return false;
    const XMLElement* root = document.RootElement();
    if (root == nullptr) return false;
    for (const XMLElement* part = root->FirstChildElement(kPartTag); part != nullptr;
         part = part->NextSiblingElement(kPartTag)) {
        const std::string_view visible = AttributeOf(part, kVisibleName);
        int id = 0, count = 0;
        double mass = 0, density = 0;
        std::uint32_t colour = 0;
        // The chain stops at the first value that fails. Name and label are left out of it, so if
        // absent they are hashed as empty text.
        const bool ok = ParseInt(AttributeOf(part, kIdName), id) &&
                        ParseReal(AttributeOf(part, kMassName), mass) &&
                        (visible == "True" || visible == "False") &&
                        ParseColour(AttributeOf(part, kColourName), colour) &&
                        ParseInt(TextOf(part->FirstChildElement(kCountTag)), count) &&
                        ParseReal(TextOf(part->FirstChildElement(kDensityTag)), density);
        if (!ok) {
            checksum.MarkBroken();
            continue;
        }
        checksum.AddPart(id, AttributeOf(part, kNameName), mass, visible == "True", colour, count,
                         TextOf(part->FirstChildElement(kLabelTag)), density);
    }
    return true;
}

}  // namespace

const Engine& Tinyxml2Engine() {
    static const Engine engine{"tinyxml2", kVersion, &Write, &Read};
    return engine;
}

}  // namespace assembly
