// The writer over a document whose memory runs out: this program links the
// writer and the platform statically, so that it can make the document's
// n-th chunk request fail, and every one after it, for n = 1, 2, ... until
// the call succeeds. A failure must be reported, never a success that set
// nothing.
#include "HXMXmlDocWriter.h"

#include "DomInspection.h"
#include "FailingChunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Each call on a fresh writer, so that every step of it (the attribute, its
// value, the element's attribute list) meets the failure in turn.
TEST(HXMXmlDocWriterOutOfMemory, AddNodeAttributeSucceedsOnlyWhenTheAttributeIsSet) {
    bool succeeded = false;
    for (std::uint64_t n = 1; n < 200 && !succeeded; ++n) {
        SCOPED_TRACE("chunk request " + std::to_string(n) + " fails");
        HXMXmlDocWriter writer;
        ASSERT_EQ(writer.Initialize(QELUnicodeString("Product"), false).GetCode(), KOVA_S_OK);
        QELIDOMElement_var root = writer.GetRoot();
        // Enough attributes that the element's list must grow.
        for (int i = 0; i < 40; ++i) {
            const QELUnicodeString name(("a" + std::to_string(i)).c_str());
            KOVAResult result = KOVA_E_FAIL;
            {
                FailingChunks failing(n);
                result =
                    writer.AddNodeAttribute(root, name, QELUnicodeString("a value long enough to need room"));
            }
            const bool set = dom::Attribute(root, name.ConvertToChar()) == "a value long enough to need room";
            EXPECT_EQ(result.IsSuccess(), set) << name.ConvertToChar();
            if (!result.IsSuccess()) break;
            succeeded = i == 39;
        }
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
