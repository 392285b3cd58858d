// The restorator's path allocates nothing for short values: this program
// replaces the global operator new and counts every call, the library's
// included (on ELF platforms a shared library's calls reach the program's
// operator new; on Windows each DLL keeps its own, and the counts there
// cover the test's side only).
#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlRestoratorA.h"

#include "GlobalNewHook.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void OnGlobalNew(std::size_t) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

namespace {

const char* const kDocument = R"(<Assembly>
  <Part id="1" name="part0" mass="0.5" visible="True" colour="#9E3779B1" share="0.25" slot=" 7 ">
    <Count>0</Count>
    <Label>R&amp;D &lt;0&gt;</Label>
    <Density>7.85</Density>
  </Part>
  <Other/>
  <Part id="2" name="part1" mass="62.5123" visible="False" colour="#3C6EF362" share="+0.30000000000000004" slot="65535">
    <Count>1</Count>
    <Label>Label-1</Label>
    <Density>7.851</Density>
  </Part>
</Assembly>
)";

// Reads every Part as a product module would, with every typed reader;
// `allocations` counts what the walk allocated, iterator construction
// aside (it may make the child list's view the first time).
class CountingRestorator : public HXMXmlRestoratorA {
public:
    QELUnicodeString GetElementName() override { return "Assembly"; }

    KOVAResult RestoreElement(QELIDOMElement_var& root) override {
        HXMXmlChildIterator parts(root, "Part");
        const long before = g_allocations.load();
        bool ok = true;
        while (parts.Next()) {
            QELIDOMElement_var part = parts.Current();
            int id = 0;
            double mass = 0;
            float share = 0;
            bool visible = false;
            unsigned short slot = 0;
            int colour[4] = {};
            int count = 0;
            ok &= GetNodeAttribute(part, "id", id);
            ok &= GetNodeAttribute(part, "name", _name);
            ok &= GetNodeAttribute(part, "mass", mass);
            ok &= GetNodeAttribute(part, "share", share);
            ok &= GetNodeAttribute(part, "visible", visible);
            ok &= GetNodeAttribute(part, "slot", slot);
            ok &= GetNodeAttribute(part, "colour", _colour);
            ok &= ColorFromString(_colour, colour[0], colour[1], colour[2], colour[3]).IsSuccess();
            ok &= GetNode(part, "Count", _value) && GetValueNode(_value, count);
            ok &= GetNode(part, "Label", _value) && GetValueNode(_value, _label);
            ok &= !GetNodeAttribute(part, "missing", id) && !GetNodeAttribute(part, "neverUsed", mass);
            ++partCount;
        }
        allocations = g_allocations.load() - before;
        return ok ? KOVA_S_OK : KOVA_E_FAIL;
    }

    long allocations = -1;
    int partCount = 0;

private:
    QELUnicodeString _name;
    QELUnicodeString _colour;
    QELUnicodeString _label;
    QELIDOMElement_var _value;
};

TEST(HXMXmlRestoratorAAllocation, ATypedReadOfAShortValueAllocatesNothing) {
    const TempXmlFile file(kDocument);
    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.Initialize(QELUnicodeString(file.Path().c_str())).IsSuccess());

    // The first walk may set up what lives on (the thread's classic locale,
    // the element's child list); every later one must allocate nothing.
    CountingRestorator restorator;
    ASSERT_TRUE(reader.Restore(restorator).IsSuccess());
    ASSERT_EQ(restorator.partCount, 2);
    for (int round = 0; round < 3; ++round) {
        CountingRestorator again;
        ASSERT_TRUE(reader.Restore(again).IsSuccess());
        EXPECT_EQ(again.allocations, 0) << "round " << round;
    }
}

// The counter does see the library's allocations, or a zero above would
// prove nothing (on ELF platforms, where the library's calls come here).
TEST(HXMXmlRestoratorAAllocation, TheCounterSeesTheLibrary) {
#ifdef _WIN32
    GTEST_SKIP() << "a DLL keeps its own operator new";
#else
    const long before = g_allocations.load();
    QELUnicodeString longText;
    longText = "a text far longer than any small-string buffer holds in place";
    EXPECT_GT(g_allocations.load(), before);
#endif
}

}  // namespace
