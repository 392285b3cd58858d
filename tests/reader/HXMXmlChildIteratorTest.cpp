/*
 * Checks an iterator that walks the direct child elements of one tag. The tests parse short
 * literal documents, build an iterator on the root, advance it with Next and compare either the
 * ids or the elements taken from Current. Drain is the shared loop for that. Later tests change
 * the tree after construction, to separate what the iterator reads once (the child count) from
 * what it reads live (the children).
 */
#include "HXMXmlChildIterator.h"

#include "ParsedXml.h"
#include "QELNullReferenceError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The "id" attribute of each element, in order.
std::vector<std::string> Ids(const std::vector<QELIDOMElement_var>& elements) {
    std::vector<std::string> ids;
    for (const QELIDOMElement_var& element : elements) {
        QELIDOMAttr_var id;
        QELUnicodeString value;
        // A failed lookup or a null attribute leaves value as constructed, so an element without
        // an id still adds an entry and the result keeps one string per element.
        if (element->getAttributeNode("id", id) >= 0 && id != nullptr) id->getValue(value);
        ids.push_back(value.Str());
    }
    return ids;
}

// Advances the caller's iterator to its end and collects from the position after the current one,
// so an element already reached by Next is not in the result.
std::vector<QELIDOMElement_var> Drain(HXMXmlChildIterator& iterator) {
    std::vector<QELIDOMElement_var> found;
    while (iterator.Next()) found.push_back(iterator.Current());
    return found;
}

TEST(HXMXmlChildIterator, VisitsTheDirectChildrenOfOneTagInDocumentOrder) {
    struct Case {
        const char* name;
        const char* xml;
        const char* tag;
        std::vector<std::string> ids;
        // Counts child nodes of every kind, not just matches: <R> with a, text, b, a has 4
        // although two elements are visited.
        int count;
    };
    const Case cases[] = {
        {"no children", "<R/>", "a", {}, 0},
        {"a, text, b, a", R"(<R><a id="1"/>text<b id="2"/><a id="3"/></R>)", "a", {"1", "3"}, 4},
        {"letter case", R"(<R><A id="1"/><a id="2"/></R>)", "a", {"2"}, 2},
        {"grandchildren", R"(<R><b><a id="deep"/></b><a id="1"><a id="deeper"/></a></R>)", "a", {"1"}, 2},
        {"comment and instruction named a", R"(<R><!--a--><?a x?><a id="1"/></R>)", "a", {"1"}, 3},
        {"the element itself is not visited", R"(<a id="self"><b/></a>)", "a", {}, 1},
        {"no match", R"(<R><b/><c/></R>)", "a", {}, 2},
        {"other children after the last match", R"(<R><a id="1"/><b/></R>)", "a", {"1"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedXml xml(c.xml);
        ASSERT_NE(xml.Root(), nullptr);
        HXMXmlChildIterator iterator(xml.Root(), c.tag);
        EXPECT_EQ(iterator.GetAllChildrenCount(), c.count);
        EXPECT_EQ(iterator.Current(), nullptr) << "nothing before the first Next";
        EXPECT_EQ(Ids(Drain(iterator)), c.ids);
        EXPECT_EQ(iterator.Current(), nullptr);
        EXPECT_FALSE(iterator.Next()) << "stays at the end";
        EXPECT_EQ(iterator.Current(), nullptr);
    }
}

TEST(HXMXmlChildIterator, CurrentIsTheChildObjectItself) {
    ParsedXml xml("<R><a/></R>");
    HXMXmlChildIterator iterator(xml.Root(), "a");
    ASSERT_TRUE(iterator.Next());
    QELIDOMNode_var first;
    xml.Root()->getFirstChild(first);
    EXPECT_EQ(iterator.Current(), first);
}

TEST(HXMXmlChildIterator, ACopyContinuesOnItsOwnFromTheSamePosition) {
    ParsedXml xml(R"(<R><a id="1"/><a id="2"/><a id="3"/></R>)");
    HXMXmlChildIterator original(xml.Root(), "a");
    ASSERT_TRUE(original.Next());

    HXMXmlChildIterator copy(original);
    EXPECT_EQ(copy.Current(), original.Current());
    // If the copy shared its position with the original, the second drain would come back empty.
    EXPECT_EQ(Ids(Drain(copy)), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(Ids(Drain(original)), (std::vector<std::string>{"2", "3"}));

    // The target starts with a tag that matches nothing, so draining it to 1, 2, 3 shows that
    // assignment carries the tag over. The count alone would not: it is 3 for both, as they sit on
    // the same root.
    HXMXmlChildIterator assigned(xml.Root(), "none");
    HXMXmlChildIterator fresh(xml.Root(), "a");
    assigned = fresh;
    EXPECT_EQ(assigned.GetAllChildrenCount(), 3);
    EXPECT_EQ(Ids(Drain(assigned)), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(HXMXmlChildIterator, CountsAndListAreThoseOfConstruction) {
    ParsedXml xml(R"(<R><a id="1"/></R>)");
    HXMXmlChildIterator iterator(xml.Root(), "a");
    QELIDOMElement_var later;
    ASSERT_GE(xml.Document()->createElement("a", later), 0);
    ASSERT_GE(xml.Root()->appendChild(later), 0);
    EXPECT_EQ(iterator.GetAllChildrenCount(), 1);
    EXPECT_EQ(Ids(Drain(iterator)), (std::vector<std::string>{"1"}));
}

// The count stays that of construction while the live list loses children:
// the first missing child raises the null-reference error, as a null item
// does, after the children still there have been visited.
TEST(HXMXmlChildIterator, AChildListThatShrankRaisesTheNullReferenceError) {
    ParsedXml xml(R"(<R><a id="1"/><b/><a id="2"/><a id="3"/></R>)");
    HXMXmlChildIterator iterator(xml.Root(), "a");
    QELIDOMElement_var elsewhere;
    ASSERT_GE(xml.Document()->createElement("elsewhere", elsewhere), 0);
    // Appending a node elsewhere takes it out of <R>, so the last child is fetched anew each
    // round: id 3 goes first, then id 2. The first a and <b/> remain, against a recorded count of
    // 4.
    for (int moved = 0; moved < 2; ++moved) {
        QELIDOMNode_var last;
        xml.Root()->getLastChild(last);
        ASSERT_GE(elsewhere->appendChild(last), 0);
    }
    ASSERT_TRUE(iterator.Next());
    EXPECT_EQ(Ids({iterator.Current()}), (std::vector<std::string>{"1"}));
    // Index 1 is <b/>, which is passed over; index 2 lies within the recorded 4 but no longer
    // exists, hence the error instead of false.
    EXPECT_THROW(iterator.Next(), QELNullReferenceError);
    EXPECT_EQ(iterator.Current(), nullptr);

    // A tag that nothing bears ends the same way, and only past the end.
    HXMXmlChildIterator longer(xml.Root(), "z");
    QELIDOMNode_var last;
    xml.Root()->getLastChild(last);
    ASSERT_GE(elsewhere->appendChild(last), 0);
    // Built after <b/> has gone, this one records a count of 1 and ends normally, while longer
    // still expects 2 and runs into the missing child.
    HXMXmlChildIterator fitting(xml.Root(), "z");
    EXPECT_FALSE(fitting.Next());
    EXPECT_THROW(longer.Next(), QELNullReferenceError);
}

TEST(HXMXmlChildIterator, ANullElementRaisesTheNullReferenceError) {
    EXPECT_THROW(HXMXmlChildIterator(QELIDOMElement_var(), "a"), QELNullReferenceError);
}

TEST(HXMXmlChildIterator, RangeForGivesTheSameSequenceAsNext) {
    ParsedXml xml(R"(<R><a id="1"/>t<b/><a id="2"/><!--a--><a id="3"/></R>)");
    HXMXmlChildIterator byNext(xml.Root(), "a");
    const std::vector<QELIDOMElement_var> expected = Drain(byNext);
    ASSERT_EQ(expected.size(), 3u);

    std::vector<QELIDOMElement_var> byRange;
    for (QELIDOMElement_var part : HXMXmlChildIterator(xml.Root(), "a")) byRange.push_back(part);
    EXPECT_EQ(byRange, expected);

    // A range continues where Next left off, and an exhausted iterator is an
    // empty range.
    HXMXmlChildIterator partly(xml.Root(), "a");
    ASSERT_TRUE(partly.Next());
    std::vector<QELIDOMElement_var> rest;
    // The loop starts after the element Next reached and moves partly itself, which is why partly
    // is an empty range afterwards.
    for (QELIDOMElement_var part : partly) rest.push_back(part);
    EXPECT_EQ(rest, std::vector<QELIDOMElement_var>(expected.begin() + 1, expected.end()));
    EXPECT_EQ(partly.begin(), partly.end());

    HXMXmlChildIterator none(xml.Root(), "z");
    EXPECT_EQ(none.begin(), none.end());

    // Post-increment hands back the element it stepped past.
    HXMXmlChildIterator stepped(xml.Root(), "a");
    auto cursor = stepped.begin();
    // Parses as *(cursor++): the value returned must still give the first element once cursor
    // itself stands on the second.
    EXPECT_EQ(*cursor++, expected[0]);
    EXPECT_EQ(*cursor, expected[1]);
}

}  // namespace
