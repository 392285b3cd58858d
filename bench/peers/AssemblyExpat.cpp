// The workload's read on expat: a SAX walk that keeps only the Part being
// read, in buffers that keep their capacity from Part to Part. Expat builds
// no document, so it has no write.
#include "AssemblyEngine.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace assembly {
namespace {

// Streams an XML document through expat in 64 KiB chunks and adds each Part to a checksum when its
// closing tag arrives. Read registers a PartWalk as the parser's user data, and the static
// handlers pass expat's callbacks on to it. A Part's opening tag resets the state and parses the
// attributes, text is gathered in the buffer that _field points to, and the closing tag converts
// that text and either adds the Part or marks the checksum broken.
class PartWalk {
public:
    explicit PartWalk(Checksum& checksum) : _checksum(checksum) {}

    static void XMLCALL Start(void* self, const XML_Char* tag, const XML_Char** attributes) {
        static_cast<PartWalk*>(self)->OnStart(tag, attributes);
    }
    static void XMLCALL End(void* self, const XML_Char* tag) { static_cast<PartWalk*>(self)->OnEnd(tag); }
    // Expat may deliver one text in several calls and does not terminate it, so each piece is
    // appended by its length. Text that arrives while _field is null, such as indentation, is
    // dropped.
    static void XMLCALL Text(void* self, const XML_Char* text, int length) {
        PartWalk& walk = *static_cast<PartWalk*>(self);
        if (walk._field != nullptr) walk._field->append(text, static_cast<std::size_t>(length));
    }

private:
    void OnStart(const char* tag, const char** attributes) {
        ++_depth;
        // The root is at depth 1, so only its direct children can open a Part.
        if (_depth == 2 && std::strcmp(tag, kPartTag) == 0) {
            _inPart = true;
            _ok = true;
            _count.clear();
            _label.clear();
            _density.clear();
            bool visibleSeen = false;
            // Expat passes names and values in turn, with a null after the last pair, hence the
            // step of two.
            for (const char** attribute = attributes; attribute[0] != nullptr; attribute += 2) {
                const char* name = attribute[0];
                const std::string_view value = attribute[1];
                if (std::strcmp(name, kIdName) == 0) _ok &= ParseInt(value, _id);
                else if (std::strcmp(name, kNameName) == 0) _name.assign(value);
                else if (std::strcmp(name, kMassName) == 0) _ok &= ParseReal(value, _mass);
                else if (std::strcmp(name, kVisibleName) == 0) {
                    visibleSeen = value == "True" || value == "False";
                    _visible = value == "True";
                } else if (std::strcmp(name, kColourName) == 0) _ok &= ParseColour(value, _colour);
            }
            // A Part without the visible attribute, or with any other spelling than True or False,
            // is broken.
            _ok &= visibleSeen;
        } else if (_inPart && _depth == 3) {
            if (std::strcmp(tag, kCountTag) == 0) _field = &_count;
            else if (std::strcmp(tag, kLabelTag) == 0) _field = &_label;
            else if (std::strcmp(tag, kDensityTag) == 0) _field = &_density;
        }
    }

    void OnEnd(const char*) {
        if (_inPart && _depth == 3) {
            _field = nullptr;
        } else if (_inPart && _depth == 2) {
            _inPart = false;
            int count = 0;
            double density = 0;
            if (_ok && ParseInt(_count, count) && ParseReal(_density, density)) {
                _checksum.AddPart(_id, _name, _mass, _visible, _colour, count, _label, density);
            } else {
                _checksum.MarkBroken();
            }
        }
        // Lowered last, so that a closing tag is tested at the same depth as its opening tag.
        --_depth;
    }

    Checksum& _checksum;
    int _depth = 0;
    bool _inPart = false;
    bool _ok = false;
    // Points at one of this object's own buffers while a value element is open, otherwise null.
    std::string* _field = nullptr;
    int _id = 0;
    double _mass = 0;
    bool _visible = false;
    std::uint32_t _colour = 0;
    std::string _name, _count, _label, _density;
};

bool Read(const std::string& path, Checksum& checksum) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (file == nullptr) return false;
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                   &XML_ParserFree);
    if (parser == nullptr) return false;
    PartWalk walk(checksum);
    XML_SetUserData(parser.get(), &walk);
    XML_SetElementHandler(parser.get(), &PartWalk::Start, &PartWalk::End);
    XML_SetCharacterDataHandler(parser.get(), &PartWalk::Text);

    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        // A short read means the end or an error. A file of exactly 131072 bytes takes two full
        // chunks and then an empty one that tells expat the input is over.
        const bool last = got < buffer.size();
        if (XML_Parse(parser.get(), buffer.data(), static_cast<int>(got), last) != XML_STATUS_OK)
            return false;
        if (last) return std::ferror(file.get()) == 0;
    }
}

}  // namespace

// The second macro expands its arguments before this one quotes them, so version macros give their
// numbers rather than their names: 1, 2, 3 becomes "1.2.3".
#define KOVA_BENCH_TEXT(x) #x
#define KOVA_BENCH_VERSION(a, b, c) KOVA_BENCH_TEXT(a) "." KOVA_BENCH_TEXT(b) "." KOVA_BENCH_TEXT(c)

const Engine& ExpatEngine() {
    static const Engine engine{
        "expat", KOVA_BENCH_VERSION(XML_MAJOR_VERSION, XML_MINOR_VERSION, XML_MICRO_VERSION), nullptr, &Read};
    return engine;
}

}  // namespace assembly
