// The workload through the library, as a module developer writes it: a
// generator that fills the root with the writer's primitives and the text
// forms, a restorator that walks the Parts with the child iterator and the
// typed readers.
#include "AssemblyEngine.h"

#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"
#include "HXMXmlVersion.h"

namespace assembly {
namespace {

// Fills the root that the writer hands over with one Part per index. All values come from
// PartValues::Of, so the output depends only on the Part count. The header is not made here; Write
// passes its texts through SetDocumentInfo.
class AssemblyGenerator : public HXMXmlGeneratorA {
public:
    explicit AssemblyGenerator(int parts) : _parts(parts) {}
    ~AssemblyGenerator() override = default;

    QELUnicodeString GetElementName() override { return _rootTag; }

    KOVAResult GenerateElement(QELIDOMElement_var& root) override {
        // Results are gathered with &= instead of being tested per call, so the loop runs through
        // all Parts and the caller sees the combined result at the end.
        KOVAResult result = KOVA_S_OK;
        QELIDOMElement_var part;
        QELIDOMElement_var value;
        for (int index = 0; index < _parts; ++index) {
            const PartValues values = PartValues::Of(index);
            const QELUnicodeString number = AsString(index);
            // This must come first in the pass: it points `part` at the new element, to which the
            // attributes and value elements below are attached.
            result &= AddNode(root, _partTag, part);
            result &= AddNodeAttribute(part, _idName, AsString(values.id));
            result &= AddNodeAttribute(part, _nameName, "part" + number);
            result &= AddNodeAttribute(part, _massName, AsString(values.mass));
            result &= AddNodeAttribute(part, _visibleName, AsString(values.visible));
            // Splits the packed colour into four channels, high byte first: 0x11223344 gives 0x11,
            // 0x22, 0x33, 0x44. The top byte needs no mask because the value is unsigned and 32
            // bits wide.
            result &= AddNodeAttribute(part, _colourName,
                                       ColorAsString(values.colour >> 24, (values.colour >> 16) & 0xFF,
                                                     (values.colour >> 8) & 0xFF, values.colour & 0xFF));
            result &= AddValueNode(part, _countTag, AsString(values.count), value);
            // For index 7 the text is "R&D <7>" or "Label-7". It is handed over unescaped, `&` and
            // `<` included.
            result &= AddValueNode(part, _labelTag,
                                   values.escapedLabel ? "R&D <" + number + ">" : "Label-" + number, value);
            result &= AddValueNode(part, _densityTag, AsString(values.density), value);
        }
        return result;
    }

private:
    // With zero or less the loop does not run, and the root gets no Part.
    int _parts;
    // Built once: a careful caller does not convert the same tag per Part.
    const QELUnicodeString _rootTag{kRootTag};
    const QELUnicodeString _partTag{kPartTag};
    const QELUnicodeString _countTag{kCountTag};
    const QELUnicodeString _labelTag{kLabelTag};
    const QELUnicodeString _densityTag{kDensityTag};
    const QELUnicodeString _idName{kIdName};
    const QELUnicodeString _nameName{kNameName};
    const QELUnicodeString _massName{kMassName};
    const QELUnicodeString _visibleName{kVisibleName};
    const QELUnicodeString _colourName{kColourName};
};

class AssemblyRestorator : public HXMXmlRestoratorA {
public:
    explicit AssemblyRestorator(Checksum& checksum) : _checksum(checksum) {}
    ~AssemblyRestorator() override = default;

    QELUnicodeString GetElementName() override { return QELUnicodeString(kRootTag); }

    // Folds Parts into the checksum in document order. A bad Part does not fail the call: it marks
    // the checksum broken, so callers must look there as well as at the result.
    KOVAResult RestoreElement(QELIDOMElement_var& root) override {
        // These strings live across Parts, so after a failed read they may still hold an earlier
        // Part's text. The `ok` test below keeps such leftovers out of the checksum.
        QELUnicodeString name;
        QELUnicodeString colourText;
        QELUnicodeString label;
        QELIDOMElement_var value;
        HXMXmlChildIterator parts(root, QELUnicodeString(kPartTag));
        while (parts.Next()) {
            QELIDOMElement_var part = parts.Current();
            int id = 0;
            double mass = 0;
            bool visible = false;
            int colour[4] = {0, 0, 0, 0};
            int count = 0;
            double density = 0;
            // &= does not short-circuit, so the later reads still run after a failure, while one
            // false keeps `ok` false to the end.
            bool ok = GetNodeAttribute(part, kIdName, id);
            ok &= GetNodeAttribute(part, kNameName, name);
            ok &= GetNodeAttribute(part, kMassName, mass);
            ok &= GetNodeAttribute(part, kVisibleName, visible);
            ok &= GetNodeAttribute(part, kColourName, colourText);
            ok &= ColorFromString(colourText, colour[0], colour[1], colour[2], colour[3]).IsSuccess();
            // Here && does matter: `value` is read only if the lookup succeeded, since otherwise
            // it could still refer to an element found earlier.
            ok &= GetNode(part, kCountTag, value) && GetValueNode(value, count);
            ok &= GetNode(part, kLabelTag, value) && GetValueNode(value, label);
            ok &= GetNode(part, kDensityTag, value) && GetValueNode(value, density);
            if (!ok) {
                _checksum.MarkBroken();
                continue;
            }
            // Undoes the generator's split: 255, 128, 0, 64 gives 0xFF800040. The casts come
            // before the shifts because 255 << 24 does not fit in a signed int. Channels must lie
            // in 0 to 255, or their bits would overlap.
            const std::uint32_t packed =
                static_cast<std::uint32_t>(colour[0]) << 24 | static_cast<std::uint32_t>(colour[1]) << 16 |
                static_cast<std::uint32_t>(colour[2]) << 8 | static_cast<std::uint32_t>(colour[3]);
            _checksum.AddPart(id, name.View(), mass, visible, packed, count, label.View(), density);
        }
        return KOVA_S_OK;
    }

private:
    // Held by reference, so the caller's checksum must outlive the restorator.
    Checksum& _checksum;
};

// Sets the document info, initializes, generates and then saves, combining the results. Save is
// attempted even after an earlier step failed, so a false return does not mean that no file was
// written.
bool Write(const std::string& path, int parts) {
    HXMXmlDocWriter writer;
    KOVAResult result = writer.SetDocumentInfo(
        HXMXmlDocumentInfo(QELUnicodeString(kHeaderGeneratorText), QELUnicodeString(kHeaderVersionText),
                           QELUnicodeString(kHeaderVersionTag), HXMXmlVersion::HXMXmlVersion_Current));
    result &= writer.Initialize(QELUnicodeString(kRootTag), true);
    AssemblyGenerator generator(parts);
    result &= writer.Generate(generator);
    result &= writer.Save(QELUnicodeString(path));
    return result.IsSuccess();
}

// False means that loading or restoring failed. A Part with missing values still gives true and
// shows only in checksum.Broken().
bool Read(const std::string& path, Checksum& checksum) {
    HXMXmlDocReader reader;
    if (!reader.Initialize(QELUnicodeString(path)).IsSuccess()) return false;
    AssemblyRestorator restorator(checksum);
    return reader.Restore(restorator).IsSuccess();
}

// Keeps the loaded reader between calls, so that Parse and Walk can be run separately.
class OursParsed : public ParsedDocument {
public:
    bool Parse(const std::string& path) { return _reader.Initialize(QELUnicodeString(path)).IsSuccess(); }

    // Adds to whatever the checksum already holds; pass a fresh one for a result to compare with
    // Checksum::Expected.
    bool Walk(Checksum& checksum) override {
        AssemblyRestorator restorator(checksum);
        return _reader.Restore(restorator).IsSuccess();
    }

private:
    HXMXmlDocReader _reader;
};

// Gives null when the file cannot be loaded, so a non-null result is ready for Walk.
std::unique_ptr<ParsedDocument> Parse(const std::string& path) {
    auto parsed = std::make_unique<OursParsed>();
    if (!parsed->Parse(path)) return nullptr;
    return parsed;
}

}  // namespace

const Engine& OursEngine() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The functions sit in an unnamed namespace, which lets another engine's source use the
    // same names.
    static const Engine engine{"KOVAHxmXML", "this build", &Write, &Read, &Parse};
    return engine;
}

}  // namespace assembly
