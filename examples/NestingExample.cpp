// Nesting: an assembly of sub-assemblies of parts, written with the
// writer's AddNode and AddValueNode straight under its root, and read back
// level by level with GetNode and one HXMXmlChildIterator per level.
//
//   <Assembly Name="Conveyor">
//     <SubAssembly Name="Frame"> <Part Name=".." Mass=".."/> ... </SubAssembly>
//     <SubAssembly Name="Drive"> ... </SubAssembly>
//     <Notes>...</Notes>
//   </Assembly>

#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlRestoratorA.h"

#include <cstdio>
#include <vector>

namespace {

// The mass is held as text, so the writer puts it in the document unchanged; it becomes a number
// only when the restorator reads it into a double.
struct Part {
    const char* name;
    const char* mass;  // kilograms, as the document carries it
};
struct SubAssembly {
    const char* name;
    std::vector<Part> parts;
};

// The two equal "Side rail" entries become two separate <Part> elements, so Frame counts 3 parts
// and Drive 2. The checks in main hold these counts and the total as literals and must change with
// this table.
const std::vector<SubAssembly> kAssembly = {
    {"Frame", {{"Side rail", "12.5"}, {"Side rail", "12.5"}, {"Cross beam", "4.25"}}},
    {"Drive", {{"Motor", "18"}, {"Gearbox", "9.75"}}},
};

// Reads the whole tree: the root is <Assembly> itself, so Restore hands it
// over as it is.
class AssemblyRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return QELUnicodeString("Assembly"); }

    // The outer loop visits sub-assemblies and the inner one the parts of the current
    // sub-assembly. A failed read only clears ok and the walk goes on, so Restore reports the
    // failure after everything has been visited.
    KOVAResult RestoreElement(QELIDOMElement_var& assembly) override {
        bool ok = GetNodeAttribute(assembly, "Name", name);
        QELIDOMElement_var notes;
        // The local element handle hides the member of the same name, hence this-> for the text.
        // If <Notes> is not found, && skips reading a value from it.
        ok &= GetNode(assembly, "Notes", notes) && GetValueNode(notes, this->notes);
        for (QELIDOMElement_var subAssembly : HXMXmlChildIterator(assembly, "SubAssembly")) {
            QELUnicodeString subName;
            ok &= GetNodeAttribute(subAssembly, "Name", subName);
            // Both tallies are declared inside the loop, so they start from zero for each
            // sub-assembly.
            int parts = 0;
            double mass = 0.0;
            for (QELIDOMElement_var part : HXMXmlChildIterator(subAssembly, "Part")) {
                // A mass that cannot be read leaves this at 0.0 and adds nothing to the sum, while
                // ok records the failure.
                double partMass = 0.0;
                ok &= GetNodeAttribute(part, "Mass", partMass);
                mass += partMass;
                ++parts;
            }
            // For Frame this is 3 parts and 12.5 + 12.5 + 4.25 = 29.25 kg, for Drive 2 parts and
            // 27.75 kg.
            std::printf("  %-6s %d parts, %g kg\n", subName.ConvertToChar(), parts, mass);
            partCounts.push_back(parts);
            totalMass += mass;
        }
        return ok ? KOVA_S_OK : KOVA_E_FAIL;
    }

    QELUnicodeString name;
    QELUnicodeString notes;
    // One entry per sub-assembly in the order visited, which main expects to be 3, 2.
    std::vector<int> partCounts;
    double totalMass = 0.0;
};

int Fail(const char* what) {
    std::fprintf(stderr, "example_nesting: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    const QELUnicodeString path("assembly.xml");
    HXMXmlDocWriter writer;
    if (!writer.Initialize(QELUnicodeString("Assembly"), false).IsSuccess()) return Fail("Initialize failed");
    // The root is fetched after Initialize, which is given its name; everything below hangs from
    // this handle.
    QELIDOMElement_var root = writer.GetRoot();
    KOVAResult written =
        writer.AddNodeAttribute(root, QELUnicodeString("Name"), QELUnicodeString("Conveyor"));
    for (const SubAssembly& entry : kAssembly) {
        QELIDOMElement_var subAssembly;
        // AddNode fills in the handle of the new element, which then serves as the parent for the
        // attribute and the parts, so this call has to come first.
        written &= writer.AddNode(root, QELUnicodeString("SubAssembly"), subAssembly);
        written &=
            writer.AddNodeAttribute(subAssembly, QELUnicodeString("Name"), QELUnicodeString(entry.name));
        for (const Part& partEntry : entry.parts) {
            QELIDOMElement_var part;
            written &= writer.AddNode(subAssembly, QELUnicodeString("Part"), part);
            written &=
                writer.AddNodeAttribute(part, QELUnicodeString("Name"), QELUnicodeString(partEntry.name));
            written &=
                writer.AddNodeAttribute(part, QELUnicodeString("Mass"), QELUnicodeString(partEntry.mass));
        }
    }
    QELIDOMElement_var notes;
    written &=
        writer.AddValueNode(root, QELUnicodeString("Notes"), QELUnicodeString("Belt width 400 mm"), notes);
    // One check covers every call since GetRoot, so a tree with a failed step is not saved.
    if (!written.IsSuccess()) return Fail("building the tree failed");
    if (!writer.Save(path).IsSuccess()) return Fail("Save failed");

    HXMXmlDocReader reader;
    if (!reader.Initialize(path).IsSuccess()) return Fail("reading assembly.xml failed");
    AssemblyRestorator restorator;
    // Printed before Restore because RestoreElement prints the line of each sub-assembly while it
    // reads.
    std::printf("Assembly:\n");
    if (!reader.Restore(restorator).IsSuccess()) return Fail("Restore failed");

    if (restorator.name != "Conveyor" || restorator.notes != "Belt width 400 mm")
        return Fail("the assembly's own values differ");
    if (restorator.partCounts != std::vector<int>{3, 2}) return Fail("the parts per sub-assembly differ");
    // 12.5 + 12.5 + 4.25 + 18 + 9.75: every term and sum is exact in binary.
    if (restorator.totalMass != 57.0) return Fail("the total mass differs");
    std::printf("%s: %g kg, notes: %s\n", restorator.name.ConvertToChar(), restorator.totalMass,
                restorator.notes.ConvertToChar());
    return 0;
}
