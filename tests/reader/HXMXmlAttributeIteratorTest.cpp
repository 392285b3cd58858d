/*
 * Checks that the attribute iterator walks an element's attributes in document order and keeps a
 * position and a count of its own. Each test parses a literal document with ParsedXml, builds an
 * iterator on the root and runs it to the end, through NamesAndValues or a plain loop. Next has to
 * succeed before Current holds an attribute, so the null states before the first step and after
 * the last are checked too. Copying, range-for and attributes added later are then measured
 * against that basic walk.
 */
#include "HXMXmlAttributeIterator.h"

#include "ParsedXml.h"
#include "QELNullReferenceError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the iterator from wherever it stands to its end and returns each attribute as name=value.
// The iterator is taken by reference and left exhausted, so a caller can test its end state
// afterwards.
std::vector<std::string> NamesAndValues(HXMXmlAttributeIterator& iterator) {
    std::vector<std::string> found;
    while (iterator.Next()) {
        QELIDOMAttr_var attribute = iterator.Current();
        QELUnicodeString name;
        QELUnicodeString value;
        attribute->getName(name);
        attribute->getValue(value);
        found.push_back(name.Str() + "=" + value.Str());
    }
    return found;
}

TEST(HXMXmlAttributeIterator, VisitsEveryAttributeInDocumentOrder) {
    struct Case {
        const char* name;
        const char* xml;
        std::vector<std::string> attributes;
    };
    const Case cases[] = {
        {"none", "<R><c x=\"child\"/></R>", {}},
        {"three", R"(<R z="1" a="2" m="3"/>)", {"z=1", "a=2", "m=3"}},
        {"empty value", R"(<R e=""/>)", {"e="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedXml xml(c.xml);
        ASSERT_NE(xml.Root(), nullptr);
        HXMXmlAttributeIterator iterator(xml.Root());
        EXPECT_EQ(iterator.GetAllChildrenCount(), static_cast<int>(c.attributes.size()));
        EXPECT_EQ(iterator.Current(), nullptr);
        EXPECT_EQ(NamesAndValues(iterator), c.attributes);
        EXPECT_EQ(iterator.Current(), nullptr) << "null after the end, also after matches";
        EXPECT_FALSE(iterator.Next());
    }
}

TEST(HXMXmlAttributeIterator, ACopyContinuesOnItsOwnFromTheSamePosition) {
    ParsedXml xml(R"(<R a="1" b="2" c="3"/>)");
    HXMXmlAttributeIterator original(xml.Root());
    ASSERT_TRUE(original.Next());
    HXMXmlAttributeIterator copy(original);
    EXPECT_EQ(copy.Current(), original.Current());
    EXPECT_EQ(NamesAndValues(copy), (std::vector<std::string>{"b=2", "c=3"}));
    // Draining the copy must not have moved the original, which still stands on a=1 and so yields
    // the same two.
    EXPECT_EQ(NamesAndValues(original), (std::vector<std::string>{"b=2", "c=3"}));

    HXMXmlAttributeIterator assigned(xml.Root());
    // The target has not moved yet, so only a position taken over from the drained copy can make
    // its next step fail.
    assigned = copy;
    EXPECT_FALSE(assigned.Next()) << "the copy's exhausted position comes along";
}

TEST(HXMXmlAttributeIterator, ANullElementRaisesTheNullReferenceError) {
    EXPECT_THROW(HXMXmlAttributeIterator{QELIDOMElement_var()}, QELNullReferenceError);
}

TEST(HXMXmlAttributeIterator, RangeForGivesTheSameSequenceAsNext) {
    ParsedXml xml(R"(<R a="1" b="2" c="3"/>)");
    HXMXmlAttributeIterator byNext(xml.Root());
    std::vector<QELIDOMAttr_var> expected;
    while (byNext.Next()) expected.push_back(byNext.Current());
    ASSERT_EQ(expected.size(), 3u);

    std::vector<QELIDOMAttr_var> byRange;
    for (QELIDOMAttr_var attribute : HXMXmlAttributeIterator(xml.Root())) byRange.push_back(attribute);
    EXPECT_EQ(byRange, expected);
    // The loop above drained byNext, and a range begins at the iterator's present position, so
    // nothing is left in it.
    EXPECT_EQ(byNext.begin(), byNext.end());
}

TEST(HXMXmlAttributeIterator, TheCountIsTakenOnceAtConstruction) {
    ParsedXml xml(R"(<R a="1" b="2"/>)");
    ASSERT_NE(xml.Root(), nullptr);
    HXMXmlAttributeIterator iterator(xml.Root());
    // An attribute set afterwards lies beyond the count the iterator took.
    QELIDOMAttr_var later;
    ASSERT_EQ(xml.Document()->createAttribute("c", later), QEL_OK);
    later->setValue("3");
    ASSERT_EQ(xml.Root()->setAttributeNode(later), QEL_OK);
    EXPECT_EQ(iterator.GetAllChildrenCount(), 2);
    EXPECT_EQ(NamesAndValues(iterator), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(HXMXmlAttributeIterator(xml.Root()).GetAllChildrenCount(), 3);
}

}  // namespace
