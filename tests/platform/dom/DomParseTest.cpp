/*
 * Parses XML text into documents and checks the tree that comes back: its nodes and order, its
 * long or shared texts, its wide attribute lists, and how it stands up to later changes. The tree
 * checks mostly flatten a child list or attribute map into plain records and compare it whole with
 * the expected list, so a lost, extra or misplaced node shows up at once. Other tests look past
 * the interface, at where a value's bytes are stored, at how much memory a parse leaves behind,
 * and at lookups made while memory requests fail. The error tests depend on order, since the
 * builder reports on its latest parse.
 */
#include "DomFixture.h"
#include "DomNodes.h"
#include "KOVAMemory.h"
#include "Pages.h"
#include "QELXMLDOMService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using DomParse = DomFixture;

// A node reduced to what the tests compare. The type holds the DOM's numbers: 1 element, 2
// attribute, 3 text, 7 processing instruction, 8 comment. It records no children or attributes, so
// a match says nothing of what lies below the node.
struct NodeInfo {
    unsigned short type;
    std::string name;
    std::string value;
    bool operator==(const NodeInfo& o) const { return type == o.type && name == o.name && value == o.value; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NodeInfo. Without it a failed comparison would print raw bytes instead of something like
// 3:#text=tail.
void PrintTo(const NodeInfo& n, std::ostream* os) {
    *os << n.type << ":" << n.name << "=" << n.value;
}

// Of a node list or an attribute map.
template <class View>
std::vector<NodeInfo> Describe(const View& list) {
    // Needs only getLength and item from the view, which is why child lists and attribute maps can
    // share it. The length is read once, so the view must not change during the walk.
    std::vector<NodeInfo> out;
    unsigned length = 0;
    list->getLength(length);
    for (unsigned i = 0; i < length; ++i) {
        QELIDOMNode_var node;
        list->item(i, node);
        NodeInfo info;
        // One string receives the name and then the value. An element's expected empty value
        // therefore also shows that getNodeValue overwrites what the string held; otherwise the
        // name would appear twice.
        QELUnicodeString text;
        node->getNodeType(info.type);
        node->getNodeName(text);
        info.name = text.Str();
        node->getNodeValue(text);
        info.value = text.Str();
        out.push_back(info);
    }
    return out;
}

// Takes any node, the document included, and lists its direct children only.
std::vector<NodeInfo> ChildrenOf(const QELIDOMNode_var& node) {
    QELIDOMNodeList_var list;
    node->getChildNodes(list);
    return Describe(list);
}

TEST_F(DomParse, BuildsEveryKindOfNodeInDocumentOrder) {
    QELIDOMDocument_var document =
        Parse("<?xml version=\"1.0\"?>\n<!--before--><?app go?>\n"
              "<r b=\"2\" a=\"1\" c=\"&lt;&#9;\">one &amp; <![CDATA[<two>]]> three"
              "<!--note--><e/><?pi data here?>\n  <f x=''>tail</f></r>\n<!--after-->");
    // The XML declaration and the line breaks around the root give no nodes, so the document has
    // exactly four children.
    EXPECT_EQ(ChildrenOf(document),
              (std::vector<NodeInfo>{
                  {8, "#comment", "before"}, {7, "app", "go"}, {1, "r", ""}, {8, "#comment", "after"}}));
    QELIDOMElement_var root;
    ASSERT_EQ(document->getDocumentElement(root), QEL_OK);
    // Entity, character data and CDATA pieces form one text node.
    EXPECT_EQ(ChildrenOf(root), (std::vector<NodeInfo>{{3, "#text", "one & <two> three"},
                                                       {8, "#comment", "note"},
                                                       {1, "e", ""},
                                                       {7, "pi", "data here"},
                                                       {3, "#text", "\n  "},
                                                       {1, "f", ""}}));
    QELIDOMNamedNodeMap_var attributes;
    root->getAttributes(attributes);
    unsigned length = 0;
    attributes->getLength(length);
    ASSERT_EQ(length, 3u);
    // Attributes keep the order they were written in, not that of their names. The tab survives
    // because it was written as &#9;; a literal tab in a value would be normalized to a space.
    const char* expected[][2] = {{"b", "2"}, {"a", "1"}, {"c", "<\t"}};
    for (unsigned i = 0; i < length; ++i) {
        QELIDOMNode_var node;
        attributes->item(i, node);
        QELUnicodeString name, value;
        node->getNodeName(name);
        node->getNodeValue(value);
        EXPECT_EQ(name, expected[i][0]);
        EXPECT_EQ(value, expected[i][1]);
        // Starts out non-null on purpose: a getParentNode that returned QEL_OK without touching
        // its argument would fail the next check.
        QELIDOMNode_var parent = node;  // must come back null: attributes have no parent
        EXPECT_EQ(node->getParentNode(parent), QEL_OK);
        EXPECT_EQ(parent, nullptr);
    }
    QELIDOMAttr_var x;
    QELIDOMNode_var f;
    QELIDOMNodeList_var list;
    root->getChildNodes(list);
    // Index 5 follows from the list above: text 0, e after the comment at 2, pi at 3, blanks at 4,
    // f at 5.
    list->item(5, f);
    ASSERT_EQ(QELIDOMElement_var(f)->getAttributeNode("x", x), QEL_OK);
    ASSERT_NE(x, nullptr);
    // An attribute written as x='' exists and has an empty value, which differs from a missing
    // one. The stale text proves that getValue writes the empty value rather than leaving the
    // string alone.
    QELUnicodeString empty("stale");
    x->getValue(empty);
    EXPECT_EQ(empty, "");
}

// Indentation is held without a copy until more text follows it in the
// same node: then it must come out whole, in order, with what follows.
TEST_F(DomParse, TextThatBeginsAsIndentationKeepsAllItsPieces) {
    // Each case mixes blanks with a different kind of piece. In the third, two spaces, one from
    // &#32;, none from the empty CDATA section and one at the end make four. In the fourth the
    // comment splits the blanks, so they must stay two nodes.
    const struct {
        const char* content;
        std::vector<NodeInfo> children;
    } cases[] = {
        {"\n  &amp;x", {{3, "#text", "\n  &x"}}},
        {"\t\t<![CDATA[\t]]>\t", {{3, "#text", "\t\t\t\t"}}},
        {"  &#32;<![CDATA[]]> ", {{3, "#text", "    "}}},
        {"\n<!--c-->\n ", {{3, "#text", "\n"}, {8, "#comment", "c"}, {3, "#text", "\n "}}},
        {"\n \t", {{3, "#text", "\n \t"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // The blanks outside the root are there to be dropped: the last check expects the root as
        // the document's only child.
        QELIDOMDocument_var document = Parse(std::string(" \n<r>") + c.content + "</r>\n ");
        QELIDOMElement_var root;
        ASSERT_EQ(document->getDocumentElement(root), QEL_OK);
        EXPECT_EQ(ChildrenOf(root), c.children);
        EXPECT_EQ(ChildrenOf(document), (std::vector<NodeInfo>{{1, "r", ""}}));
    }
}

// Long text comes in many pieces (windows of the input, references) and
// outgrows chunk after chunk; the bytes copied after it must not land on it.
TEST_F(DomParse, LongTextsInManyPiecesComeBackWhole) {
    // The expected text and its XML form are built side by side, differing only in & against
    // &amp;, so every line of the first text brings one reference that splits it.
    std::string first, firstXml, second;
    for (int i = 0; first.size() < 300000; ++i) {
        const std::string line = "line " + std::to_string(i) + " of the first text ";
        first += line + "&";
        firstXml += line + "&amp;";
    }
    for (int i = 0; second.size() < 50000; ++i) second += "second " + std::to_string(i) + "\n";
    // The long text stands both before and after another long one, with short names and values
    // between them, so bytes written over a neighbour would change at least one of the three.
    QELIDOMDocument_var document =
        Parse("<r a=\"v\"><t>" + firstXml + "</t><u b=\"w\">" + second + "</u><t>" + firstXml + "</t></r>");
    QELIDOMElement_var root;
    ASSERT_EQ(document->getDocumentElement(root), QEL_OK);
    EXPECT_EQ(ChildrenOf(root), (std::vector<NodeInfo>{{1, "t", ""}, {1, "u", ""}, {1, "t", ""}}));
    QELIDOMNodeList_var children;
    ASSERT_EQ(root->getChildNodes(children), QEL_OK);
    const std::string expected[] = {first, second, first};
    for (int i = 0; i < 3; ++i) {
        QELIDOMNode_var child;
        ASSERT_EQ(children->item(i, child), QEL_OK);
        // Exactly one text node is expected for each child: however many pieces the text came in,
        // it must not be split between nodes.
        EXPECT_EQ(ChildrenOf(child), (std::vector<NodeInfo>{{3, "#text", expected[i]}})) << i;
    }
}

// Changes a parsed tree by adding, replacing and moving nodes, then checks both the order and the
// contents.
TEST_F(DomParse, ParsedTreeCanBeChanged) {
    // Parsed arrays are sized exactly; growing them must not lose anything.
    QELIDOMDocument_var document = Parse("<r k=\"1\"><a/><b/></r>");
    QELIDOMElement_var root, c;
    document->getDocumentElement(root);
    ASSERT_EQ(document->createElement("c", c), QEL_OK);
    ASSERT_EQ(root->appendChild(c), QEL_OK);
    QELIDOMAttr_var k2, j;
    ASSERT_EQ(document->createAttribute("j", j), QEL_OK);
    ASSERT_EQ(root->setAttributeNode(j), QEL_OK);
    ASSERT_EQ(document->createAttribute("k", k2), QEL_OK);
    k2->setValue("2");
    // The root already has a k, so this replaces it, while j above was an addition.
    ASSERT_EQ(root->setAttributeNode(k2), QEL_OK);
    QELIDOMNode_var first;
    root->getFirstChild(first);
    // Appending a node that already has a parent moves it: the root goes from a, b, c to b, c.
    ASSERT_EQ(c->appendChild(first), QEL_OK);  // moves <a/> under <c/>
    EXPECT_EQ(ChildrenOf(root), (std::vector<NodeInfo>{{1, "b", ""}, {1, "c", ""}}));
    EXPECT_EQ(ChildrenOf(c), (std::vector<NodeInfo>{{1, "a", ""}}));
    QELIDOMNamedNodeMap_var attributes;
    root->getAttributes(attributes);
    QELIDOMNode_var second;
    // The order must be k, j. Had the new k been removed and added again at the end, j would be at
    // index 0.
    ASSERT_EQ(attributes->item(1, second), QEL_OK);
    QELUnicodeString name;
    second->getNodeName(name);
    EXPECT_EQ(name, "j");
    QELIDOMAttr_var k;
    root->getAttributeNode("k", k);
    QELUnicodeString value;
    k->getValue(value);
    EXPECT_EQ(value, "2");
}

// Takes child lists from one node to two and back to one, and from none to one, then replaces an
// element's single attribute.
TEST_F(DomParse, OneNodeParsedElementsCanBeChanged) {
    // A parsed element of one node keeps it without an array.
    QELIDOMDocument_var document = Parse("<r><v>1</v><w a=\"x\"/></r>");
    QELIDOMElement_var root, v, w, c;
    document->getDocumentElement(root);
    ASSERT_EQ(root->findChildElement("v", v), QEL_OK);
    ASSERT_EQ(root->findChildElement("w", w), QEL_OK);
    ASSERT_EQ(document->createElement("c", c), QEL_OK);
    // The text "1" is the only child of v, so this second child is the point where one node has to
    // become a list.
    ASSERT_EQ(v->appendChild(c), QEL_OK);
    EXPECT_EQ(ChildrenOf(v), (std::vector<NodeInfo>{{3, "#text", "1"}, {1, "c", ""}}));
    QELIDOMNode_var text;
    ASSERT_EQ(v->getFirstChild(text), QEL_OK);
    // Moves the text out of v, leaving it with c alone, and into w, which had no children until
    // now.
    ASSERT_EQ(w->appendChild(text), QEL_OK);
    EXPECT_EQ(ChildrenOf(v), (std::vector<NodeInfo>{{1, "c", ""}}));
    EXPECT_EQ(ChildrenOf(w), (std::vector<NodeInfo>{{3, "#text", "1"}}));
    QELIDOMAttr_var a;
    ASSERT_EQ(document->createAttribute("a", a), QEL_OK);
    a->setValue("y");
    ASSERT_EQ(w->setAttributeNode(a), QEL_OK);
    QELIDOMNamedNodeMap_var attributes;
    w->getAttributes(attributes);
    // Still one attribute, now with the value y: the new a took the place of the parsed one
    // instead of joining it.
    EXPECT_EQ(Describe(attributes), (std::vector<NodeInfo>{{2, "a", "y"}}));
}

// Past a few attributes an element finds them through an index by name,
// which grows with them: every one must stay found at its place.
TEST_F(DomParse, WideParsedElementFindsAndReplacesByName) {
    // The same checks run at a modest width and at one large enough to make the index grow many
    // times over.
    for (const int count : {40, 5000}) {
        SCOPED_TRACE(count);
        std::string xml = "<r";
        for (int i = 0; i < count; ++i) xml += " x" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        xml += "><c/></r>";
        QELIDOMDocument_var document = Parse(xml);
        QELIDOMElement_var root;
        document->getDocumentElement(root);
        QELIDOMNamedNodeMap_var attributes;
        root->getAttributes(attributes);
        QELIDOMAttr_var found, replacement;
        QELUnicodeString value;
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(root->getAttributeNode(("x" + std::to_string(i)).c_str(), found), QEL_OK);
            ASSERT_NE(found, nullptr) << i;
            found->getValue(value);
            ASSERT_EQ(std::string(value.Str()), std::to_string(i));
            QELIDOMNode_var at;
            attributes->item(static_cast<unsigned>(i), at);
            // Compares the nodes themselves, not their text: the lookup by name and the lookup by
            // position must give the same attribute.
            ASSERT_TRUE(at == found) << i;
        }
        // The reference still holds the last attribute found, so this also shows that a miss
        // returns QEL_OK and sets it to null.
        ASSERT_EQ(root->getAttributeNode("x-1", found), QEL_OK);
        EXPECT_EQ(found, nullptr);
        ASSERT_EQ(document->createAttribute("x5", replacement), QEL_OK);
        replacement->setValue("five");
        ASSERT_EQ(root->setAttributeNode(replacement), QEL_OK);
        unsigned length = 0;
        attributes->getLength(length);
        EXPECT_EQ(length, static_cast<unsigned>(count));
        QELIDOMNode_var fifth;
        attributes->item(5, fifth);
        // The replacement must sit at the old x5's position and leave the count unchanged.
        EXPECT_TRUE(fifth == replacement);
        EXPECT_EQ(ChildrenOf(root), (std::vector<NodeInfo>{{1, "c", ""}}));
    }
}

// A parse only counts a wide element's attributes; the first lookups by
// name index them, racing each other on many threads, or, with no memory
// left for the index, search them one by one.
TEST_F(DomParse, WideParsedElementIsIndexedByItsFirstLookups) {
    constexpr int kCount = 3000;
    std::string xml = "<r";
    for (int i = 0; i < kCount; ++i) xml += " x" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    xml += "/>";
    // Looks up every seventh name from x2999 down to x3, 429 in all, then one that does not exist.
    // It returns a bool instead of using assertions, so a worker thread only has to hand back its
    // result.
    auto findsAll = [](const QELIDOMElement_var& root) {
        QELIDOMAttr_var found;
        for (int i = kCount - 1; i >= 0; i -= 7) {
            if (root->getAttributeNode(("x" + std::to_string(i)).c_str(), found) != QEL_OK ||
                found == nullptr)
                return false;
            QELUnicodeString value;
            found->getValue(value);
            if (value.Str() != std::to_string(i)) return false;
        }
        return root->getAttributeNode("x-1", found) == QEL_OK && found == nullptr;
    };
    {
        // The document is parsed afresh and no attribute is looked up before the threads start, so
        // their lookups are the first ones and can meet while the index is not yet built.
        QELIDOMDocument_var document = Parse(xml);
        QELIDOMElement_var root;
        document->getDocumentElement(root);
        constexpr int kThreads = 8;
        // Chars rather than bools: std::vector<bool> packs its elements into shared bits, so
        // threads writing different elements would race.
        std::vector<char> ok(kThreads, 0);
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        // The thread number is captured by value, because the loop changes t while earlier threads
        // are still running.
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { ok[t] = findsAll(root) ? 1 : 0; });
        for (auto& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(ok[t]) << t;
    }
    // A second parse is needed, as the first document's attributes have already been looked up.
    QELIDOMDocument_var document = Parse(xml);
    QELIDOMElement_var root;
    document->getDocumentElement(root);
    // Every chunk request fails from the first one on, until the call with 0 lifts this. The
    // result is kept in a variable and checked only after that, so the failure covers nothing but
    // the lookups.
    qel_detail::FailChunkRequestsFrom(1);
    const bool found = findsAll(root);
    qel_detail::FailChunkRequestsFrom(0);
    EXPECT_TRUE(found);
    // The lookups must also work once memory is back, after having run without it.
    EXPECT_TRUE(findsAll(root));
}

// A default of the document type declaration is stored once: every element
// that takes it refers to those bytes, and a value set on one of them,
// shorter or longer, leaves the others as they were.
TEST_F(DomParse, DefaultsShareOneStoredValueThatChangesCopyOnWrite) {
    constexpr int kElements = 2000;
    // Gives 2000 elements that take both defaults and a last one with its own d, so only the
    // length of the default differs between two such documents.
    const auto Document = [&](std::size_t defaultSize) {
        std::string xml = "<!DOCTYPE r [<!ATTLIST p d CDATA \"" + std::string(defaultSize, 'v') +
                          "\" e CDATA #FIXED \"f\">]><r>";
        for (int i = 0; i < kElements; ++i) xml += "<p/>";
        return xml + "<p d=\"own\"/></r>";
    };
    // What a document and its parse take: the pages this thread keeps once
    // the document goes (far below the limit here).
    const auto MemoryOf = [&](const std::string& xml) {
        // Emptying the kept pages first makes the later count belong to this parse alone. The
        // document is a temporary that is gone by the end of the next statement, so its pages are
        // counted too.
        KOVAMemory::GiveBackKept();
        EXPECT_NE(Parse(xml), nullptr);
        const std::size_t kept = KOVAMemory::GetKeptBytes();
        KOVAMemory::GiveBackKept();
        return kept;
    };
    const std::string value(1000, 'v');
    // A copy per element would be 2 MB more than a one-byte default takes.
    EXPECT_LT(MemoryOf(Document(value.size())), MemoryOf(Document(1)) + 64 * 1024);
    QELIDOMDocument_var document = Parse(Document(value.size()));
    ASSERT_NE(document, nullptr);

    QELIDOMElement_var root;
    document->getDocumentElement(root);
    QELIDOMNodeList_var children;
    root->getChildNodes(children);
    std::vector<QELIDOMAttr_var> defaulted;
    const char* bytes = nullptr;
    // Runs to kElements inclusive, because the element with its own d follows the 2000 defaulted
    // ones.
    for (unsigned i = 0; i <= kElements; ++i) {
        QELIDOMNode_var child;
        children->item(i, child);
        QELIDOMAttr_var d;
        static_cast<QELIDOMElement*>(child.Get())->getAttributeNode("d", d);
        ASSERT_NE(d, nullptr) << i;
        // Value() gives a view of the stored bytes, so equal data pointers prove that storage is
        // shared, which equal text alone would not.
        const std::string_view read = static_cast<const qel_detail::DomAttr*>(d.Get())->Value();
        if (i == kElements) {
            EXPECT_EQ(read, "own");
            EXPECT_NE(read.data(), bytes);
            break;
        }
        ASSERT_EQ(read, value) << i;
        if (bytes == nullptr) bytes = read.data();
        ASSERT_EQ(read.data(), bytes) << i;
        defaulted.push_back(d);
    }

    const struct {
        std::size_t element;
        std::string value;
    } changes[] = {{0, "x"}, {1, std::string(2000, 'y')}, {0, "z"}, {2, ""}};
    // Element 0 is set twice, to x and then z, so the second change meets a value that is no
    // longer the default. Element 1 gets a longer value and element 2 an empty one.
    for (const auto& change : changes) {
        ASSERT_EQ(defaulted[change.element]->setValue(change.value.c_str()), QEL_OK);
    }
    const std::string expected[] = {"z", std::string(2000, 'y'), "", value, value};
    for (std::size_t i = 0; i < defaulted.size(); ++i) {
        SCOPED_TRACE(i);
        QELUnicodeString read;
        defaulted[i]->getValue(read);
        // Elements 3 and 4 are listed with the default, and from 5 on the default is expected
        // directly, so a write into the shared bytes would show on any untouched element.
        ASSERT_EQ(read.Str(), i < 5 ? expected[i] : value);
    }
    QELIDOMAttr_var fixed;
    static_cast<QELIDOMElement*>(root.Get())->getAttributeNode("e", fixed);
    // The defaults were declared for p, so the root r must not have an e.
    EXPECT_EQ(fixed, nullptr) << "a default of another element";
}

TEST_F(DomParse, FailureKeepsTheReferenceAndReportsWhere) {
    QELIDOMDocument_var previous = Parse("<ok/>");
    // Begins as a second reference to an existing document, so the comparisons below can tell
    // whether a failed parse replaced or cleared it.
    QELIDOMDocument_var document = previous;
    const std::string bad = "<r>\n  <a></b>\n</r>";
    EXPECT_EQ(_builder->parseMemory(bad.data(), bad.size(), document), QEL_E_PARSE);
    EXPECT_TRUE(document == previous);
    EXPECT_FALSE(_builder->GetLastErrorMessage().IsEmpty());
    // The wrong end tag stands on the second line of the text. For the column only a positive
    // number is required.
    EXPECT_EQ(_builder->GetLastErrorLine(), 2);
    EXPECT_GT(_builder->GetLastErrorColumn(), 0);
    // A null pointer with a size and an empty input are both refused. Only the negative sign is
    // checked, not a particular status.
    EXPECT_LT(_builder->parseMemory(nullptr, 3, document), 0);
    EXPECT_LT(_builder->parseMemory("", 0, document), 0);
    EXPECT_TRUE(document == previous);

    // A parse that succeeds must clear the message and line left by the failures before it.
    Parse("<fine/>");
    EXPECT_TRUE(_builder->GetLastErrorMessage().IsEmpty());
    EXPECT_EQ(_builder->GetLastErrorLine(), 0);
}

TEST_F(DomParse, FileOptionsAndMissingFiles) {
    const fs::path path = Folder() / "doc.xml";
    WriteFile(path, "<doc><v>1</v></doc>");
    // Names and values are paired by position. QELDoValidation is accepted only as false, and an
    // unknown name is refused even when its value is false or a valid option precedes it.
    struct Case {
        const char* label;
        std::vector<const char*> names, values;
        int status;
    } cases[] = {
        {"no options", {}, {}, QEL_OK},
        {"no validation", {"QELDoValidation"}, {"false"}, QEL_OK},
        {"validation", {"QELDoValidation"}, {"true"}, QEL_E_OPTION},
        {"unknown name", {"QELDoNamespaces"}, {"false"}, QEL_E_OPTION},
        {"unmatched lists", {"QELDoValidation"}, {}, QEL_E_OPTION},
        {"second option unknown", {"QELDoValidation", "x"}, {"false", "y"}, QEL_E_OPTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QELListValQELUnicodeString names, values;
        for (const char* n : c.names) names.Append(n);
        for (const char* v : c.values) values.Append(v);
        QELIDOMDocument_var document;
        EXPECT_EQ(_builder->parse(Utf8(path).c_str(), document, names, values, QELISAXEntityResolver_var(),
                                  QELISAXErrorHandler_var()),
                  c.status);
        // A refused option must also leave the reference null, so a caller never gets a document
        // together with an error.
        EXPECT_EQ(document != nullptr, c.status == QEL_OK);
    }
    QELListValQELUnicodeString none;
    QELIDOMDocument_var document;
    // A file that cannot be found has its own status, QEL_E_IO, while the empty path further down
    // need only give some negative one.
    EXPECT_EQ(_builder->parse((Utf8(path) + ".missing").c_str(), document, none, none,
                              QELISAXEntityResolver_var(), QELISAXErrorHandler_var()),
              QEL_E_IO);
    EXPECT_FALSE(_builder->GetLastErrorMessage().IsEmpty());
    EXPECT_LT(
        _builder->parse("", document, none, none, QELISAXEntityResolver_var(), QELISAXErrorHandler_var()), 0);
    EXPECT_EQ(document, nullptr);
}

TEST_F(DomParse, SavingAParsedDocumentIsStable) {
    // The blanks read between elements make every element a text holder,
    // written exactly: re-saving an indented file reproduces it byte for byte.
    const std::string original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!--c-->\n"
                                 "<root a=\"x&amp;y&#10;\">\n"
                                 "  <item n=\"1\">v &lt; w</item>\n"
                                 "  <empty/>\n"
                                 "  <?pi d?>\n"
                                 "  <deep>\n"
                                 "    <er>\xF0\x9F\x98\x80</er>\n"
                                 "  </deep>\n"
                                 "</root>\n";
    // The line break in the root's attribute has to be written back as &#10;: as a literal one it
    // would be read as a space next time, and the text would no longer match.
    EXPECT_EQ(SaveToString(Parse(original), true), original);
}

}  // namespace

// Stands outside the unnamed namespace but can still use its names, which are visible to the rest
// of the file.
TEST_F(DomParse, FindsTheFirstChildElementByNameAndTheLastChild) {
    QELIDOMDocument_var document = Parse("<r>text<b/><a n='1'/><!--a--><a n='2'/><c><a n='3'/></c>tail</r>");
    QELIDOMElement_var root;
    document->getDocumentElement(root);

    struct Case {
        const char* tag;
        // An empty string means an element was found that has no n, as for b and c; null means
        // that nothing may be found. The search covers direct child elements only and minds case,
        // so A, the root's own name r and #text all miss, and a gives the first of its two
        // matches.
        const char* n;  // the attribute n of the element found, null when none
    } cases[] = {{"a", "1"},         {"b", ""},     {"c", ""},          {"A", nullptr},      {"r", nullptr},
                 {"#text", nullptr}, {"", nullptr}, {nullptr, nullptr}, {"unknown", nullptr}};
    // One reference for all: a miss leaves what an earlier find put there.
    QELIDOMElement_var found;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag ? c.tag : "(null)");
        // Unlike getAttributeNode, which sets its reference to null on a miss, findChildElement
        // must leave it alone, so the earlier pointer is kept for comparison.
        const QELIDOMElement* before = found.Get();
        EXPECT_EQ(root->findChildElement(c.tag, found), QEL_OK);
        if (c.n == nullptr) {
            EXPECT_EQ(found.Get(), before);
            continue;
        }
        ASSERT_TRUE(found != nullptr);
        QELUnicodeString tag;
        found->getNodeName(tag);
        EXPECT_EQ(tag.Str(), c.tag);
        QELIDOMAttr_var n;
        found->getAttributeNode(QELUnicodeString("n"), n);
        QELUnicodeString value;
        if (n != nullptr) n->getValue(value);
        // When the element has no n, the value was never filled in and is still empty, which
        // matches the empty string in the table.
        EXPECT_EQ(value.Str(), c.n);
    }

    QELIDOMNode_var last;
    EXPECT_EQ(root->getLastChild(last), QEL_OK);
    QELUnicodeString text;
    ASSERT_TRUE(last != nullptr);
    last->getNodeValue(text);
    EXPECT_EQ(text.Str(), "tail");

    QELIDOMElement_var empty;
    root->findChildElement("b", empty);
    QELIDOMNode_var none;
    // An element without children still gives QEL_OK, with a null node rather than an error.
    EXPECT_EQ(empty->getLastChild(none), QEL_OK);
    EXPECT_TRUE(none == nullptr);
}
