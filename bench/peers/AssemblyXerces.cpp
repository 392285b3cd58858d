// The workload on Xerces-C's DOM: a non-validating parse without namespaces,
// a pretty-printing serializer. Tags and names are turned into Xerces' UTF-16
// once; values, all ASCII here, are widened and narrowed in stack buffers.
#include "AssemblyEngine.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstring>
#include <memory>

namespace assembly {
namespace {

using namespace xercesc;

// A UTF-16 copy of an ASCII text, in place.
class Wide {
public:
    // Holds up to 63 characters and cuts off the rest without notice, so a longer tag or value
    // needs a larger array. The text must not be null. Going through unsigned char keeps a byte
    // above 0x7F from being sign-extended.
    explicit Wide(const char* text) noexcept {
        std::size_t at = 0;
        for (; text[at] != '\0' && at + 1 < sizeof _text / sizeof _text[0]; ++at) {
            _text[at] = static_cast<XMLCh>(static_cast<unsigned char>(text[at]));
        }
        _text[at] = 0;
    }
    // Lets a temporary Wide be passed straight to a Xerces call. The pointer dies with the object
    // at the end of the full expression, so it must not be kept.
    operator const XMLCh*() const noexcept { return _text; }

private:
    XMLCh _text[64];
};

// An ASCII copy of a UTF-16 text, in place; empty for anything longer or
// outside ASCII, which this document never holds.
class Narrow {
public:
    explicit Narrow(const XMLCh* text) noexcept {
        std::size_t at = 0;
        for (; text != nullptr && text[at] != 0; ++at) {
            // Resets to empty instead of cutting the text short: a truncated number could still
            // parse and pass for a real value, whereas empty text is rejected by the parsers.
            if (at + 1 >= sizeof _text || text[at] > 0x7F) {
                at = 0;
                break;
            }
            _text[at] = static_cast<char>(text[at]);
        }
        _size = at;
        _text[at] = '\0';
    }
    // The view points into this object, so it must not outlive it or be used across an assignment
    // to it.
    std::string_view View() const noexcept { return std::string_view(_text, _size); }

private:
    char _text[64];
    std::size_t _size;
};

struct Names {
    Wide root{kRootTag}, header{kHeaderTag}, part{kPartTag}, count{kCountTag}, label{kLabelTag},
        density{kDensityTag}, id{kIdName}, name{kNameName}, mass{kMassName}, visible{kVisibleName},
        colour{kColourName};
};

// Built on the first call and shared by Write and Read from then on, so the names are not
// converted again for each Part.
const Names& TheNames() {
    static const Names names;
    return names;
}

// Both nodes are created by the document and owned by it. The widened text is a temporary, which
// is enough because createTextNode copies it.
void AddValue(DOMDocument* document, DOMElement* parent, const XMLCh* tag, const char* text) {
    DOMElement* element = document->createElement(tag);
    element->appendChild(document->createTextNode(Wide(text)));
    parent->appendChild(element);
}

// Builds the DOM tree, then serialises it to the file. The Xerces objects are held by unique_ptr,
// so they are also released when an exception leaves the block.
bool Write(const std::string& path, int parts) {
    const Names& names = TheNames();
    // Asks for an implementation with the load and save feature. The casts to DOMImplementationLS
    // further down depend on that request.
    DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(Wide("LS"));
    if (implementation == nullptr) return false;
    try {
        // Xerces objects made this way are given back with release(), not delete, hence the custom
        // deleter here and on the serializer and output. createDocument also makes the root
        // element from the name passed in.
        std::unique_ptr<DOMDocument, void (*)(DOMDocument*)> document(
            implementation->createDocument(nullptr, names.root, nullptr),
            [](DOMDocument* d) { d->release(); });
        DOMElement* root = document->getDocumentElement();
        DOMElement* header = document->createElement(names.header);
        root->appendChild(header);
        AddValue(document.get(), header, Wide(kHeaderVersionTag), kHeaderVersionText);
        AddValue(document.get(), header, Wide(kHeaderGeneratorTag), kHeaderGeneratorText);
        AddValue(document.get(), header, Wide(kHeaderCreatedTag), kHeaderCreatedText);

        PartText text{};
        for (int index = 0; index < parts; ++index) {
            text.Fill(index);
            DOMElement* part = document->createElement(names.part);
            root->appendChild(part);
            // The attribute setters copy their strings, so neither the Wide temporaries nor the
            // reused text buffers need to outlast the call.
            part->setAttribute(names.id, Wide(text.id));
            part->setAttribute(names.name, Wide(text.name));
            part->setAttribute(names.mass, Wide(text.mass));
            part->setAttribute(names.visible, Wide(text.visible));
            part->setAttribute(names.colour, Wide(text.colour));
            AddValue(document.get(), part, names.count, text.count);
            AddValue(document.get(), part, names.label, text.label);
            AddValue(document.get(), part, names.density, text.density);
        }

        std::unique_ptr<DOMLSSerializer, void (*)(DOMLSSerializer*)> serializer(
            static_cast<DOMImplementationLS*>(implementation)->createLSSerializer(),
            [](DOMLSSerializer* s) { s->release(); });
        serializer->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
        std::unique_ptr<DOMLSOutput, void (*)(DOMLSOutput*)> output(
            static_cast<DOMImplementationLS*>(implementation)->createLSOutput(),
            [](DOMLSOutput* o) { o->release(); });
        LocalFileFormatTarget target(path.c_str());
        // The output does not take over the target, so target has to stay alive until write has
        // returned.
        output->setByteStream(&target);
        output->setEncoding(Wide("UTF-8"));
        return serializer->write(document.get(), output.get());
    } catch (...) {
        // Xerces exception types do not derive from std::exception, so a catch for that type would
        // miss them. Any failure becomes a plain false.
        return false;
    }
}

// The text of a value element that holds exactly one text node.
std::string_view TextOf(const DOMElement* element, Narrow& buffer) {
    if (element == nullptr) return {};
    const DOMNode* child = element->getFirstChild();
    // More than one child, such as text followed by a comment, gives an empty view, and so does an
    // empty element. For a number, the parser then rejects the Part.
    if (child == nullptr || child->getNextSibling() != nullptr ||
        child->getNodeType() != DOMNode::TEXT_NODE) {
        return {};
    }
    // The text is copied into the caller's buffer before the view is taken, since a view of the
    // temporary would dangle. The caller must keep the buffer for as long as it uses the result.
    buffer = Narrow(child->getNodeValue());
    return buffer.View();
}

// Returns the first direct child with that tag, or null, which TextOf accepts. The scan starts
// from the beginning on each call; parent must not be null.
const DOMElement* ChildElement(const DOMElement* parent, const XMLCh* tag) {
    for (const DOMElement* child = parent->getFirstElementChild(); child != nullptr;
         child = child->getNextElementSibling()) {
        if (XMLString::equals(child->getTagName(), tag)) return child;
    }
    return nullptr;
}

bool Read(const std::string& path, Checksum& checksum) {
    const Names& names = TheNames();
    try {
        // The parser owns the document it builds, so the nodes used below are valid only while
        // this object lives.
        XercesDOMParser parser;
        parser.setValidationScheme(XercesDOMParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        // Expanded entities then appear as text rather than as separate reference nodes, which
        // suits TextOf with its demand for a single text child.
        parser.setCreateEntityReferenceNodes(false);
        parser.parse(path.c_str());
        // parse can return normally after errors were counted, so the count is tested before the
        // tree is used.
        if (parser.getErrorCount() != 0) return false;
        const DOMDocument* document = parser.getDocument();
        const DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;
        if (root == nullptr) return false;
        for (const DOMElement* part = root->getFirstElementChild(); part != nullptr;
             part = part->getNextElementSibling()) {
            // Passes over the other children of the root, such as the header, without marking
            // anything broken.
            if (!XMLString::equals(part->getTagName(), names.part)) continue;
            // A missing attribute comes back from Xerces as an empty string and is caught by the
            // parsers below, except for name, which is hashed as it stands.
            const Narrow id(part->getAttribute(names.id)), name(part->getAttribute(names.name)),
                mass(part->getAttribute(names.mass)), visible(part->getAttribute(names.visible)),
                colour(part->getAttribute(names.colour));
            // Start empty and are filled by TextOf. Each value has its own buffer because the
            // returned views point into them.
            Narrow countText(nullptr), labelText(nullptr), densityText(nullptr);
            int idValue = 0, countValue = 0;
            double massValue = 0, densityValue = 0;
            std::uint32_t colourValue = 0;
            const bool ok = ParseInt(id.View(), idValue) && ParseReal(mass.View(), massValue) &&
                            (visible.View() == "True" || visible.View() == "False") &&
                            ParseColour(colour.View(), colourValue) &&
                            ParseInt(TextOf(ChildElement(part, names.count), countText), countValue) &&
                            ParseReal(TextOf(ChildElement(part, names.density), densityText), densityValue);
            if (!ok) {
                checksum.MarkBroken();
                continue;
            }
            // The label is fetched while the arguments are evaluated; its view stays valid during
            // the call because labelText outlives it.
            checksum.AddPart(idValue, name.View(), massValue, visible.View() == "True", colourValue,
                             countValue, TextOf(ChildElement(part, names.label), labelText), densityValue);
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// If the platform setup fails, the engine is still returned, but with null in place of both
// functions, so a caller has to test them before use. The setup result is a static evaluated
// before the engine, and it is not retried on later calls.
const Engine& XercesEngine() {
    // Xerces wants its platform set up once per process before any use;
    // it stays up until the process ends.
    static const bool initialized = [] {
        try {
            XMLPlatformUtils::Initialize();
            return true;
        } catch (...) {
            return false;
        }
    }();
    static const Engine engine{"Xerces-C", XERCES_FULLVERSIONDOT, initialized ? &Write : nullptr,
                               initialized ? &Read : nullptr};
    return engine;
}

}  // namespace assembly
