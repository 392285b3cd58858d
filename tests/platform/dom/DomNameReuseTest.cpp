// Names are checked once per document and remembered on the interned text;
// text that was interned for another reason must still be checked.
#include "DomFixture.h"
#include "QELXMLDOMService.h"

#include <gtest/gtest.h>

namespace {

using DomNameReuse = DomFixture;

TEST_F(DomNameReuse, TextSharedWithNamesIsStillChecked) {
    QELIDOMDocument_var document = NewDocument();
    // Short blank runs and the empty text share interned copies, as names do.
    for (const char* text : {"", " ", "\n  "}) {
        SCOPED_TRACE(text);
        QELIDOMText_var node;
        ASSERT_EQ(document->createTextNode(text, node), QEL_OK);
        QELIDOMElement_var element;
        QELIDOMAttr_var attribute;
        EXPECT_EQ(document->createElement(text, element), QEL_E_INVALID_ARGUMENT);
        EXPECT_EQ(document->createAttribute(text, attribute), QEL_E_INVALID_ARGUMENT);
        EXPECT_TRUE(element == nullptr);
        EXPECT_TRUE(attribute == nullptr);
    }
}

TEST_F(DomNameReuse, RefusedNameStaysRefusedAndGoodNameStaysGood) {
    QELIDOMDocument_var document = NewDocument();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QELIDOMElement_var element;
        QELIDOMAttr_var attribute;
        EXPECT_EQ(document->createElement("1bad", element), QEL_E_INVALID_ARGUMENT);
        EXPECT_EQ(document->createAttribute("a:b:c", attribute), QEL_E_INVALID_ARGUMENT);
        ASSERT_EQ(document->createElement("root", element), QEL_OK);
        ASSERT_EQ(document->createAttribute("root", attribute), QEL_OK);
        QELUnicodeString name;
        element->getNodeName(name);
        EXPECT_EQ(name, "root");
        attribute->getNodeName(name);
        EXPECT_EQ(name, "root");
    }
}

}  // namespace
