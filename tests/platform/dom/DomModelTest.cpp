/*
 * Builds small documents through the DOM interfaces and checks what the reference types, the
 * document, its nodes and its elements give back. The small helpers make nodes and turn a list of
 * children into a vector of names, so that a whole order can be compared in one assertion. A new
 * node belongs to the document that created it but has no parent until appendChild or
 * setAttributeNode attaches it, so tests create first, attach next and then read back. Calls
 * answer with a status and write their result to an output argument, and many checks are about
 * what that argument holds after a refusal. The test suites are aliases of one fixture, which
 * supplies the builder and the starting documents.
 */
#include "DomFixture.h"
#include "QELNullReferenceError.h"
#include "QELXMLDOMService.h"

#include "ParsedXml.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using DomReference = DomFixture;
using DomService = DomFixture;
using DomDocument = DomFixture;
using DomNode = DomFixture;
using DomElement = DomFixture;

// A refused name is reported with EXPECT, since gtest's ASSERT macros cannot be used in a function
// that returns a value. The test goes on with whatever the call left in the reference.
QELIDOMElement_var NewElement(const QELIDOMDocument_var& document, const char* name) {
    QELIDOMElement_var element;
    EXPECT_EQ(document->createElement(name, element), QEL_OK) << name;
    return element;
}

// The new text has no parent. A caller that wants it in the tree has to append it.
QELIDOMText_var NewText(const QELIDOMDocument_var& document, const char* text) {
    QELIDOMText_var node;
    EXPECT_EQ(document->createTextNode(text, node), QEL_OK) << text;
    return node;
}

// Typed references such as an element or a document convert to the node reference taken here, so
// one helper serves each kind of node.
std::string NameOf(const QELIDOMNode_var& node) {
    QELUnicodeString name;
    EXPECT_EQ(node->getNodeName(name), QEL_OK);
    return name.Str();
}

// Children's names in order, for comparing whole lists at once.
std::vector<std::string> ChildNames(const QELIDOMNode_var& parent) {
    // The length is read once, before the loop. That is enough although the list is live, because
    // nothing in the loop changes the children.
    QELIDOMNodeList_var list;
    EXPECT_EQ(parent->getChildNodes(list), QEL_OK);
    unsigned length = 0;
    list->getLength(length);
    std::vector<std::string> names;
    for (unsigned i = 0; i < length; ++i) {
        QELIDOMNode_var child;
        EXPECT_EQ(list->item(i, child), QEL_OK);
        names.push_back(NameOf(child));
    }
    return names;
}

TEST_F(DomReference, StartsNullAndComparesWithNull) {
    QELIDOMElement_var element;
    EXPECT_TRUE(element == NULL);  // NOLINT(modernize-use-nullptr): NULL is what older code compares with
    EXPECT_TRUE(element == nullptr);
    EXPECT_FALSE(element != nullptr);
    element = Root(NewDocument());
    EXPECT_TRUE(element != NULL);  // NOLINT(modernize-use-nullptr)
    // Copy and original are two references to one element, so clearing the copy must leave the
    // original usable.
    QELIDOMElement_var copy = element;
    EXPECT_TRUE(copy == element);
    copy = nullptr;
    EXPECT_TRUE(copy == nullptr);
    EXPECT_TRUE(element != nullptr);
}

TEST_F(DomReference, ArrowOnNullThrowsNamingTheInterface) {
    // Runs the call and returns the error's text. The fallback "no exception" contains none of the
    // interface names searched for below, so a call that fails to throw also fails the check.
    auto messageOf = [](auto call) -> std::string {
        try {
            call();
        } catch (const QELNullReferenceError& e) {
            // Binding the reference makes the inheritance from std::logic_error a condition for
            // compiling, and what() is then read as older handlers of the base would read it.
            const std::logic_error& base = e;  // the documented base
            return base.what();
        }
        return "no exception";
    };
    // The references are default constructed and therefore null. The arrow has to throw before the
    // method is entered, so the output arguments never matter.
    EXPECT_NE(messageOf([] {
                  QELIDOMElement_var e;
                  QELIDOMAttr_var a;
                  e->getAttributeNode("x", a);
              }).find("QELIDOMElement"),
              std::string::npos);
    EXPECT_NE(messageOf([] {
                  QELIDOMNodeList_var l;
                  unsigned n;
                  l->getLength(n);
              }).find("QELIDOMNodeList"),
              std::string::npos);
    EXPECT_NE(messageOf([] {
                  QELIXMLDOMDocumentBuilder_var b;
                  QELIDOMImplementation_var i;
                  b->getDOMImplementation(i);
              }).find("QELIXMLDOMDocumentBuilder"),
              std::string::npos);
}

// Constructing a typed reference from a more general one is the cast. It must look at what the
// node really is and give null on a mismatch, without throwing.
TEST_F(DomReference, CastsByNodeTypeAndGivesNullWithoutTheInterface) {
    QELIDOMDocument_var document = NewDocument();
    QELIDOMNode_var rootNode = Root(document);
    QELIDOMNode_var textNode = NewText(document, "t");
    QELIDOMAttr_var attribute;
    ASSERT_EQ(document->createAttribute("a", attribute), QEL_OK);
    // Going up to the node interface needs no check and is a plain assignment. Only the way back
    // down can give null.
    QELIDOMNode_var attributeNode = attribute;
    QELIDOMNode_var documentNode = document;

    EXPECT_NE(QELIDOMElement_var(rootNode), nullptr);
    EXPECT_EQ(QELIDOMText_var(rootNode), nullptr);
    EXPECT_EQ(QELIDOMAttr_var(rootNode), nullptr);
    EXPECT_NE(QELIDOMText_var(textNode), nullptr);
    EXPECT_EQ(QELIDOMElement_var(textNode), nullptr);
    EXPECT_NE(QELIDOMAttr_var(attributeNode), nullptr);
    EXPECT_EQ(QELIDOMElement_var(attributeNode), nullptr);
    EXPECT_NE(QELIDOMDocument_var(documentNode), nullptr);
    EXPECT_EQ(QELIDOMDocument_var(rootNode), nullptr);
    EXPECT_EQ(QELIDOMDocumentType_var(documentNode), nullptr);

    // A cast back down reaches the same object, and calls through it work.
    QELIDOMElement_var back(rootNode);
    EXPECT_TRUE(back == rootNode);
    EXPECT_EQ(NameOf(back), "root");
    // The same attribute seen through the most general interface. It can be cast to a node, but
    // not to a list, which is no part of an attribute.
    QELBaseUnknown_var unknown = attribute;
    EXPECT_EQ(QELIDOMNodeList_var(unknown), nullptr);
    EXPECT_NE(QELIDOMNode_var(unknown), nullptr);
}

TEST_F(DomReference, NodesKeepTheirDocumentAlive) {
    // These three are declared outside the block so that they outlive the document, root and child
    // references made inside it.
    QELIDOMAttr_var attribute;
    QELIDOMNodeList_var children;
    QELIDOMText_var text;
    {
        QELIDOMDocument_var document = NewDocument("kept");
        QELIDOMElement_var root = Root(document);
        ASSERT_EQ(document->createAttribute("a", attribute), QEL_OK);
        ASSERT_EQ(attribute->setValue("v"), QEL_OK);
        ASSERT_EQ(root->setAttributeNode(attribute), QEL_OK);
        ASSERT_EQ(root->getChildNodes(children), QEL_OK);
        // This text is in no tree, so no parent can keep it alive. Only its tie to the document
        // that created it can.
        text = NewText(document, "never appended");
        ASSERT_EQ(root->appendChild(NewElement(document, "child")), QEL_OK);
    }
    // Only these three references are left; the tree behind them is intact.
    QELUnicodeString value;
    EXPECT_EQ(attribute->getValue(value), QEL_OK);
    EXPECT_EQ(value, "v");
    unsigned length = 0;
    EXPECT_EQ(children->getLength(length), QEL_OK);
    EXPECT_EQ(length, 1u);
    QELIDOMNode_var child;
    ASSERT_EQ(children->item(0, child), QEL_OK);
    EXPECT_EQ(NameOf(child), "child");
    // The walk goes up to the root element, to which no reference was kept, and shows that links
    // between nodes survive as well as the nodes themselves.
    QELIDOMNode_var parent;
    ASSERT_EQ(child->getParentNode(parent), QEL_OK);
    EXPECT_EQ(NameOf(parent), "kept");
    EXPECT_EQ(text->getData(value), QEL_OK);
    EXPECT_EQ(value, "never appended");
}

// A reference moved between the nodes of one document leaves the shared
// count alone and one moved to another document hands it over: a count off
// by one shows as a leak or a use after free under the sanitizers.
TEST_F(DomReference, ReassignedWithinAndAcrossDocuments) {
    QELIDOMElement_var held;
    {
        QELIDOMDocument_var first = NewDocument("first");
        QELIDOMDocument_var second = NewDocument("second");
        QELIDOMElement_var root = Root(first);
        ASSERT_EQ(root->appendChild(NewElement(first, "child")), QEL_OK);
        held = root;
        QELIDOMNode_var child;
        ASSERT_EQ(root->getFirstChild(child), QEL_OK);
        // The temporary reference lasts until the end of the statement, so its raw pointer is good
        // while Reset runs. After that its count is given back, and held must have one of its own.
        held.Reset(QELIDOMElement_var(child).Get());
        EXPECT_EQ(NameOf(held), "child");
        // The alias makes the next line a self-assignment, which has to leave both the pointer and
        // the count as they were.
        const QELIDOMElement_var& same = held;
        held = same;
        // The first move to another document: the count on the first must be released and one on
        // the second taken.
        held.Reset(Root(second).Get());
        EXPECT_EQ(NameOf(held), "second");
        // Back to the first document and again to the second, this time by assignment instead of
        // Reset. When the block ends, held is the only reference to the second document and none
        // is left to the first.
        held = root;
        held = Root(second);
    }
    // The first document is gone with its last reference; the second lives.
    EXPECT_EQ(NameOf(held), "second");
    held.Reset(nullptr);
    EXPECT_TRUE(held == nullptr);
}

// Nodes are told apart by document even when two documents interleave
// their allocations over many pages and chunks of memory.
TEST_F(DomReference, NodesOfLargeDocumentsKnowTheirDocument) {
    QELIDOMDocument_var first = NewDocument("first");
    QELIDOMDocument_var second = NewDocument("second");
    std::vector<QELIDOMNode_var> ofFirst, ofSecond;
    // Even steps make elements and odd steps text, alternating between the documents, so 40,000
    // nodes of each end up interleaved in the order of allocation.
    for (int i = 0; i < 40000; ++i) {
        // Both branches are converted to the node reference by hand, because the conditional
        // operator needs one common type for a text and an element.
        ofFirst.push_back(i % 2 ? QELIDOMNode_var(NewText(first, "t"))
                                : QELIDOMNode_var(NewElement(first, "e")));
        ofSecond.push_back(i % 2 ? QELIDOMNode_var(NewText(second, "t"))
                                 : QELIDOMNode_var(NewElement(second, "e")));
    }
    QELIDOMElement_var firstRoot = Root(first);
    QELIDOMElement_var secondRoot = Root(second);
    // Drops the only direct reference to the second document. Its root and the nodes in the vector
    // must keep it alive for the loop below.
    second = nullptr;
    // Samples 41 indexes, 0, 997, 1994 and so on up to 39880. The step is odd, so the samples
    // alternate between elements and text.
    for (std::size_t i = 0; i < ofFirst.size(); i += 997) {
        // The two foreign appends come first and must leave the nodes unattached and unchanged, so
        // that the appends to their own roots right after them succeed.
        EXPECT_EQ(firstRoot->appendChild(ofSecond[i]), QEL_E_WRONG_DOCUMENT) << i;
        EXPECT_EQ(secondRoot->appendChild(ofFirst[i]), QEL_E_WRONG_DOCUMENT) << i;
        EXPECT_EQ(firstRoot->appendChild(ofFirst[i]), QEL_OK) << i;
        EXPECT_EQ(secondRoot->appendChild(ofSecond[i]), QEL_OK) << i;
    }
    QELIDOMNode_var parent;
    ASSERT_EQ(ofSecond.front()->getParentNode(parent), QEL_OK);
    EXPECT_EQ(NameOf(parent), "second");
}

TEST_F(DomReference, CopiesOnManyThreadsOfOneReadOnlyDocument) {
    constexpr unsigned kChildren = 500;
    QELIDOMDocument_var document = NewDocument();
    QELIDOMElement_var root = Root(document);
    for (unsigned i = 0; i < kChildren; ++i) ASSERT_EQ(root->appendChild(NewElement(document, "c")), QEL_OK);
    // Every thread asks for every child's views, the first requests racing
    // each other: all must get the same view object of each element.
    constexpr int kThreads = 8;
    // One row for each thread, sized before the threads start. A thread writes only to its own
    // row, so the vectors are never resized or written by two threads at once and need no lock.
    std::vector<std::vector<const void*>> seen(kThreads, std::vector<const void*>(kChildren));
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // thread runs. The rest is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Each thread counts a reference of its own.
                QELIDOMElement_var mine = root;  // NOLINT(performance-unnecessary-copy-initialization)
                QELIDOMNodeList_var list;
                mine->getChildNodes(list);
                for (unsigned i = 0; i < kChildren; ++i) {
                    QELIDOMNode_var child;
                    QELIDOMNodeList_var grandChildren;
                    QELIDOMNamedNodeMap_var attributes;
                    // A failure inside a thread is recorded as a null entry and judged after the
                    // join, where the test can name the thread and the child.
                    if (list->item(i, child) != QEL_OK || child->getChildNodes(grandChildren) != QEL_OK ||
                        child->getAttributes(attributes) != QEL_OK || attributes == nullptr) {
                        seen[t][i] = nullptr;
                        continue;
                    }
                    // The first round stores the view's address and the later 19 compare with it.
                    // Once an entry is null it stays null, because a successful request never
                    // equals null and the mismatch writes null again.
                    if (round == 0) seen[t][i] = grandChildren.Get();
                    else if (seen[t][i] != grandChildren.Get()) seen[t][i] = nullptr;
                }
            }
        });
    }
    // Joining comes before the results are read: it makes the threads' writes visible here and
    // ends their use of the locals captured by reference.
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (unsigned i = 0; i < kChildren; ++i) {
            ASSERT_NE(seen[t][i], nullptr) << t << " " << i;
            // The loop above only proves that each thread saw one address per child throughout.
            // Comparing with thread 0 proves that they all saw the same one.
            EXPECT_EQ(seen[t][i], seen[0][i]);
        }
    }
}

TEST_F(DomService, BuilderOnlyForTheKnownClassIdentifier) {
    QELIXMLDOMDocumentBuilder_var builder;
    // A refusal is a negative status, and the output reference stays null.
    EXPECT_LT(CreateQELIXMLDOMDocumentBuilder(QELCLSID{1, 2}, builder), 0);
    EXPECT_EQ(builder, nullptr);
    EXPECT_EQ(CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder), QEL_OK);
    EXPECT_NE(builder, nullptr);
}

TEST_F(DomService, CreateDocumentGivesTheRootOrFailsUnchanged) {
    QELIDOMImplementation_var implementation;
    ASSERT_EQ(_builder->getDOMImplementation(implementation), QEL_OK);
    QELIDOMDocument_var document;
    // No namespace and no document type: an empty string for the one, a null reference for the
    // other. The document comes back with its root element already in place.
    ASSERT_EQ(implementation->createDocument("", "Model", QELIDOMDocumentType_var(), document), QEL_OK);
    EXPECT_EQ(NameOf(Root(document)), "Model");
    EXPECT_EQ(NameOf(document), "#document");
    EXPECT_EQ(ChildNames(document), std::vector<std::string>{"Model"});

    QELIDOMDocument_var other = NewDocument("other");
    // The first case fails for its namespace alone, since "a" is a valid name. The others have no
    // namespace and fail for the name.
    struct Case {
        const char* name;
        const char* uri;
        const char* qname;
    } cases[] = {
        {"namespace", "urn:x", "a"},
        {"empty name", "", ""},
        {"bad name", "", "1a"},
        {"blank", "", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts as a reference to another document, so a failing call that clears or
        // replaces it is noticed. It is set afresh for each case.
        QELIDOMDocument_var kept = other;
        EXPECT_LT(implementation->createDocument(c.uri, c.qname, QELIDOMDocumentType_var(), kept), 0);
        EXPECT_TRUE(kept == other);
    }
}

TEST_F(DomDocument, NamesFollowXml) {
    // A single colon is accepted only between two parts, so "x:y" passes while ":a", "a:" and
    // "a:b:c" fail. Position matters for other characters too: the bytes "\xCC\x80" are accepted
    // after an "a" but not as the start of a name.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"a", true},
        {"_a-b.c9", true},
        {"x:y", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xE4\xB8\xAD", true},
        {"a\xCC\x80", true},
        {"\xF0\x90\x80\x80", true},
        {"", false},
        {"1a", false},
        {"-a", false},
        {".a", false},
        {"a b", false},
        {"a<b", false},
        {"a&", false},
        {":a", false},
        {"a:", false},
        {"a:b:c", false},
        {"\xCC\x80", false},
        {"a\xFF", false},
        {"\xC3", false},
        {"a\x7F", false},
        {"\xE2\x80\x80", false},
    };
    QELIDOMDocument_var document = NewDocument();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QELIDOMElement_var element;
        QELIDOMAttr_var attribute;
        // Elements and attributes must follow the same rule. The comparison is between two
        // booleans, as only success matters here and not which error is given.
        EXPECT_EQ(document->createElement(c.name, element) == QEL_OK, c.valid);
        EXPECT_EQ(document->createAttribute(c.name, attribute) == QEL_OK, c.valid);
        // A refused name must also leave the output null, so that a caller who ignores the status
        // has no half-made node.
        EXPECT_EQ(element != nullptr, c.valid);
        EXPECT_EQ(attribute != nullptr, c.valid);
        if (c.valid) {
            EXPECT_EQ(NameOf(element), c.name);
        }
    }
}

TEST_F(DomDocument, TextMustBeXmlCharacters) {
    struct Case {
        // A std::string rather than a pointer, because the case with an embedded zero byte needs
        // its length of 3 given. A plain literal would end at the zero and become the valid text
        // "a".
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\t\n\r <&>\"'", true},
        {"\x7F", true},
        {"\xC2\x80", true},
        {"\xED\x9F\xBF", true},  // U+D7FF, the last before the surrogates
        {"\xEE\x80\x80", true},  // U+E000, the first after them
        {"\xEF\xBF\xBD", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xF0\x9F\x98\x80 long enough for the fast path", true},
        {std::string("a\0b", 3), false},
        {"\x01", false},
        {"0123456789\x1F", false},
        {"\x0B", false},
        {"\xEF\xBF\xBE", false},
        {"\xEF\xBF\xBF", false},
        {"\xED\xA0\x80", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xF4\x90\x80\x80", false},
        {"\x80", false},
        {"abc\xE2\x82", false},
        {"\xF8\x88\x80\x80\x80", false},
    };
    QELIDOMDocument_var document = NewDocument();
    QELIDOMAttr_var attribute;
    ASSERT_EQ(document->createAttribute("a", attribute), QEL_OK);
    // "old" marks the value from before each case. A refused setValue must leave it there, so a
    // partly written value would show.
    ASSERT_EQ(attribute->setValue("old"), QEL_OK);
    for (const Case& c : cases) {
        // PrintToString escapes control and invalid bytes, which keeps the trace readable when
        // such a case fails.
        SCOPED_TRACE(testing::PrintToString(c.text));
        QELIDOMText_var node;
        // The string object is passed and not its c_str(), which would cut the text at an embedded
        // zero byte and hide that case.
        EXPECT_EQ(document->createTextNode(QELUnicodeString(c.text), node) == QEL_OK, c.valid);
        EXPECT_EQ(node != nullptr, c.valid);
        const int status = attribute->setValue(QELUnicodeString(c.text));
        EXPECT_EQ(status == QEL_OK, c.valid);
        QELUnicodeString value;
        attribute->getValue(value);
        EXPECT_EQ(value.Str(), c.valid ? c.text : std::string("old"));
        if (c.valid) {
            // Puts the marker back after an accepted value, or the next refused case would find
            // this case's text instead of "old".
            attribute->setValue("old");
            node->getNodeValue(value);
            EXPECT_EQ(value.Str(), c.text);
        }
    }
}

TEST_F(DomDocument, BlankTextKeepsEveryCharacter) {
    // Runs of indentation are not stored with each node; whatever the run,
    // the node gives back exactly its own characters, parsed or created.
    const std::string spaces(129, ' ');
    const std::string tabs(65, '\t');
    // substr(1) drops one character, so the runs come in pairs: 128 and 129 spaces, 64 and 65
    // tabs, with and without a line feed before them. A limit at either power of two is thus tried
    // from both sides. The mixed cases, such as "\n \t" and "\n  x", begin like a plain run but
    // are not one.
    const std::string cases[] = {
        "\n",
        "\n  ",
        "\n" + spaces.substr(1),
        "\n" + spaces,
        " ",
        spaces.substr(1),
        spaces,
        "\n\t",
        "\t",
        "\n" + tabs.substr(1),
        "\n" + tabs,
        tabs,
        "\n \t",
        "\t ",
        " \n",
        "\n\n",
        "\n  x",
    };
    QELIDOMDocument_var document = NewDocument();
    for (const std::string& text : cases) {
        SCOPED_TRACE("[" + text + "] of " + std::to_string(text.size()));
        QELUnicodeString value;
        ASSERT_EQ(NewText(document, text.c_str())->getNodeValue(value), QEL_OK);
        EXPECT_EQ(value.Str(), text);
        // The same text again, this time through the parser. It stands between two elements, so it
        // has to become a node of its own at index 1 even when it is all white space.
        ParsedXml parsed(("<r><a/>" + text + "<b/></r>").c_str());
        ASSERT_NE(parsed.Root(), nullptr);
        QELIDOMNodeList_var children;
        QELIDOMNode_var node;
        ASSERT_EQ(parsed.Root()->getChildNodes(children), QEL_OK);
        ASSERT_EQ(children->item(1, node), QEL_OK);
        ASSERT_EQ(node->getNodeValue(value), QEL_OK);
        EXPECT_EQ(value.Str(), text);
    }
}

TEST_F(DomNode, NamesValuesAndTypesOfEachKind) {
    QELIDOMDocument_var document = NewDocument();
    QELIDOMAttr_var attribute;
    ASSERT_EQ(document->createAttribute("id", attribute), QEL_OK);
    attribute->setValue("7");
    struct Case {
        const char* label;
        QELIDOMNode_var node;
        const char* name;
        const char* value;
        unsigned short type;
    };
    const Case cases[] = {
        {"element", Root(document), "root", "", QEL_ELEMENT_NODE},
        {"attribute", attribute, "id", "7", QEL_ATTRIBUTE_NODE},
        {"text", NewText(document, "hi"), "#text", "hi", QEL_TEXT_NODE},
        {"document", document, "#document", "", QEL_DOCUMENT_NODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The value starts as "stale" because an element and a document have none: the call must
        // succeed and overwrite it with an empty string, not leave it alone.
        QELUnicodeString name, value("stale");
        unsigned short type = 0;
        EXPECT_EQ(c.node->getNodeName(name), QEL_OK);
        EXPECT_EQ(c.node->getNodeValue(value), QEL_OK);
        EXPECT_EQ(c.node->getNodeType(type), QEL_OK);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(type, c.type);
        QELIDOMNamedNodeMap_var map;
        EXPECT_EQ(c.node->getAttributes(map), QEL_OK);
        // Asking a node that is not an element for its attributes is no error. The call succeeds
        // and gives a null map, so callers must test the map and not just the status.
        EXPECT_EQ(map != nullptr, c.type == QEL_ELEMENT_NODE);
        QELIDOMNodeList_var list;
        EXPECT_EQ(c.node->getChildNodes(list), QEL_OK);
        // Unlike the map, the list of children is there for each kind of node, and callers can ask
        // for its length without a null check.
        ASSERT_NE(list, nullptr);
    }
}

TEST_F(DomNode, ChildListIsALiveIndexedViewMadeOnce) {
    QELIDOMDocument_var document = NewDocument();
    QELIDOMElement_var root = Root(document);
    QELIDOMNodeList_var list;
    ASSERT_EQ(root->getChildNodes(list), QEL_OK);
    QELIDOMNode_var first;
    // An empty element answers with success and a null child, so the status alone does not say
    // whether there is a child.
    EXPECT_EQ(root->getFirstChild(first), QEL_OK);
    EXPECT_EQ(first, nullptr);
    // Starts at 99 so that the zero below can only come from the call.
    unsigned length = 99;
    EXPECT_EQ(list->getLength(length), QEL_OK);
    EXPECT_EQ(length, 0u);

    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(root->appendChild(NewElement(document, name)), QEL_OK);
    ASSERT_EQ(root->appendChild(NewText(document, "tail")), QEL_OK);
    // The list is the one taken while the root was empty. It reports the four nodes added since
    // because it reads the element instead of holding a copy.
    EXPECT_EQ(list->getLength(length), QEL_OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b", "c", "#text"}));
    EXPECT_EQ(root->getFirstChild(first), QEL_OK);
    EXPECT_EQ(NameOf(first), "a");

    // An index past the end must leave the output as it was, so a non-null reference is passed to
    // show it.
    QELIDOMNode_var kept = first;
    EXPECT_EQ(list->item(4, kept), QEL_E_INDEX);
    EXPECT_TRUE(kept == first);
    // The largest unsigned index must fail like index 4. It would slip through if it were taken
    // for -1 or had one added to it before the comparison.
    EXPECT_EQ(list->item(0xFFFFFFFFu, kept), QEL_E_INDEX);

    // Asking again gives the same view object: repeated calls allocate nothing.
    QELIDOMNodeList_var again;
    QELIDOMNamedNodeMap_var map1, map2;
    root->getChildNodes(again);
    root->getAttributes(map1);
    root->getAttributes(map2);
    EXPECT_TRUE(again == list);
    EXPECT_TRUE(map1 == map2);

    // Text and attributes have no children, but still a (empty) list.
    QELIDOMNode_var text;
    list->item(3, text);
    QELIDOMNodeList_var none;
    ASSERT_EQ(text->getChildNodes(none), QEL_OK);
    none->getLength(length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(text->appendChild(NewElement(document, "x")), QEL_E_HIERARCHY);
}

TEST_F(DomNode, AppendChildRefusals) {
    QELIDOMDocument_var document = NewDocument();
    QELIDOMDocument_var other = NewDocument("other");
    QELIDOMElement_var root = Root(document);
    QELIDOMElement_var a = NewElement(document, "a");
    QELIDOMElement_var b = NewElement(document, "b");
    ASSERT_EQ(root->appendChild(a), QEL_OK);
    ASSERT_EQ(a->appendChild(b), QEL_OK);
    QELIDOMAttr_var attribute;
    ASSERT_EQ(document->createAttribute("x", attribute), QEL_OK);

    // The tree is root, a, b, each the child of the one before, so the cases "itself", "parent"
    // and "root ancestor" ask for a cycle at distance 0, 1 and 2. The status tells the reasons
    // apart: a null child, a node of another document, or a place where this kind of node cannot
    // go. The attribute has no owner, so it is refused for its kind alone.
    struct Case {
        const char* label;
        QELIDOMNode_var parent;
        QELIDOMNode_var child;
        int status;
    } cases[] = {
        {"null child", root, QELIDOMNode_var(), QEL_E_INVALID_ARGUMENT},
        {"other document", root, Root(other), QEL_E_WRONG_DOCUMENT},
        {"attribute", root, attribute, QEL_E_HIERARCHY},
        {"document", root, document, QEL_E_HIERARCHY},
        {"itself", b, b, QEL_E_HIERARCHY},
        {"parent", b, a, QEL_E_HIERARCHY},
        {"root ancestor", b, root, QEL_E_HIERARCHY},
        {"under an attribute", attribute, NewElement(document, "y"), QEL_E_HIERARCHY},
        {"text under the document", document, NewText(document, "t"), QEL_E_HIERARCHY},
        {"second document element", document, NewElement(document, "second"), QEL_E_HIERARCHY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.parent->appendChild(c.child), c.status);
    }
    // Nothing moved.
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"a"});
    // Checked after all the cases, so a refusal that had already detached its child or linked it
    // to the new parent would show as a missing or extra name.
    EXPECT_EQ(ChildNames(a), std::vector<std::string>{"b"});
    EXPECT_EQ(ChildNames(document), std::vector<std::string>{"root"});
}

TEST_F(DomNode, AppendChildMovesANodeThatHasAParent) {
    QELIDOMDocument_var document = NewDocument();
    QELIDOMElement_var root = Root(document);
    QELIDOMElement_var from = NewElement(document, "from");
    QELIDOMElement_var to = NewElement(document, "to");
    root->appendChild(from);
    root->appendChild(to);
    std::vector<QELIDOMElement_var> kids;
    for (const char* name : {"k1", "k2", "k3"}) {
        kids.push_back(NewElement(document, name));
        ASSERT_EQ(from->appendChild(kids.back()), QEL_OK);
    }
    // k2 is taken from the middle, so k1 and k3 have to close up in their old order, and its
    // parent link must change along with both lists.
    ASSERT_EQ(to->appendChild(kids[1]), QEL_OK);
    EXPECT_EQ(ChildNames(from), (std::vector<std::string>{"k1", "k3"}));
    EXPECT_EQ(ChildNames(to), std::vector<std::string>{"k2"});
    QELIDOMNode_var parent;
    kids[1]->getParentNode(parent);
    EXPECT_TRUE(parent == to);

    // Re-appending to the same parent moves it to the end.
    ASSERT_EQ(from->appendChild(kids[0]), QEL_OK);
    EXPECT_EQ(ChildNames(from), (std::vector<std::string>{"k3", "k1"}));

    // A subtree moves whole; its new place may be under a former sibling.
    ASSERT_EQ(to->appendChild(from), QEL_OK);
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"to"});
    EXPECT_EQ(ChildNames(to), (std::vector<std::string>{"k2", "from"}));
    // The root is now the parent of "to", and the ancestor check has to work on the tree as it
    // stands after the moves.
    EXPECT_EQ(to->appendChild(root), QEL_E_HIERARCHY);
}

TEST_F(DomNode, ManyAppendsKeepOrderAcrossGrowth) {
    QELIDOMDocument_var document = NewDocument();
    QELIDOMElement_var root = Root(document);
    QELIDOMElement_var side = NewElement(document, "side");
    root->appendChild(side);
    std::vector<QELIDOMElement_var> nodes;
    for (int i = 0; i < 300; ++i) {
        nodes.push_back(NewElement(document, ("n" + std::to_string(i)).c_str()));
        // Moving every third one away exercises arrays shrinking and
        // outgrown arrays being reused by the other parent.
        ASSERT_EQ(root->appendChild(nodes.back()), QEL_OK);
        // The node has just been appended to the root, so each move takes the last child away and
        // the next append reuses its place.
        if (i % 3 == 0) {
            ASSERT_EQ(side->appendChild(nodes.back()), QEL_OK);
        }
    }
    // "side" was appended before the loop and stays the root's first child. The moved nodes are
    // n0, n3 and so on up to n297, which gives side 100 children and leaves the root 200 besides
    // side.
    std::vector<std::string> expectRoot{"side"}, expectSide;
    for (int i = 0; i < 300; ++i) {
        (i % 3 == 0 ? expectSide : expectRoot).push_back("n" + std::to_string(i));
    }
    EXPECT_EQ(ChildNames(root), expectRoot);
    EXPECT_EQ(ChildNames(side), expectSide);
}

// Attribute names in order and child names in order, in one line.
std::string Layout(const QELIDOMElement_var& element) {
    // Attributes are marked with "@" and come before the children, and each name is followed by a
    // space. An element with the attribute id and the child a gives "@id a ", an empty one gives
    // an empty string.
    QELIDOMNamedNodeMap_var map;
    EXPECT_EQ(element->getAttributes(map), QEL_OK);
    unsigned length = 0;
    map->getLength(length);
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        QELIDOMNode_var a;
        EXPECT_EQ(map->item(i, a), QEL_OK);
        out += "@" + NameOf(a) + " ";
    }
    for (const std::string& name : ChildNames(element)) out += name + " ";
    return out;
}

TEST_F(DomNode, OneNodeElementsGrowAndShrink) {
    // An element of a single node holds it in place of an array: every way
    // into and out of that form must keep the nodes, their order and the
    // parents.
    QELIDOMDocument_var document = NewDocument();
    QELIDOMElement_var root = Root(document);
    auto attribute = [&](const char* name) {
        QELIDOMAttr_var a;
        EXPECT_EQ(document->createAttribute(name, a), QEL_OK);
        return a;
    };
    // e will start with a child and f with an attribute, so both kinds are tried as the single
    // node. g, made later, is filled, emptied and filled again.
    QELIDOMElement_var e = NewElement(document, "e");
    QELIDOMElement_var f = NewElement(document, "f");
    QELIDOMElement_var a = NewElement(document, "a");
    QELIDOMElement_var b = NewElement(document, "b");
    ASSERT_EQ(root->appendChild(e), QEL_OK);
    ASSERT_EQ(root->appendChild(f), QEL_OK);

    ASSERT_EQ(e->appendChild(a), QEL_OK);
    ASSERT_EQ(e->appendChild(a), QEL_OK);  // its only child, appended again
    EXPECT_EQ(Layout(e), "a ");
    // The attribute arrives after the child, going from one node to two, and must still be kept
    // apart from it: it may not show up among the children or displace a.
    ASSERT_EQ(e->setAttributeNode(attribute("id")), QEL_OK);
    EXPECT_EQ(Layout(e), "@id a ");
    ASSERT_EQ(e->appendChild(b), QEL_OK);
    EXPECT_EQ(Layout(e), "@id a b ");

    ASSERT_EQ(f->setAttributeNode(attribute("x")), QEL_OK);
    // One call changes both elements: f goes from one node to two while e goes from three to two,
    // losing the child between its attribute and b.
    ASSERT_EQ(f->appendChild(a), QEL_OK);
    EXPECT_EQ(Layout(f), "@x a ");
    EXPECT_EQ(Layout(e), "@id b ");
    // Both elements return to a single node, this time an attribute, having been left by their
    // last child.
    ASSERT_EQ(root->appendChild(a), QEL_OK);
    ASSERT_EQ(root->appendChild(b), QEL_OK);
    EXPECT_EQ(Layout(e), "@id ");
    EXPECT_EQ(Layout(f), "@x ");

    QELIDOMElement_var g = NewElement(document, "g");
    // g is in no tree, and still takes b away from the root. A parent need not itself be attached.
    ASSERT_EQ(g->appendChild(b), QEL_OK);
    ASSERT_EQ(root->appendChild(b), QEL_OK);  // its one child gone: empty again
    EXPECT_EQ(Layout(g), "");
    QELIDOMNode_var first;
    EXPECT_EQ(g->getFirstChild(first), QEL_OK);
    EXPECT_EQ(first, nullptr);
    ASSERT_EQ(g->setAttributeNode(attribute("y")), QEL_OK);
    // a is moved here from the root, which is why the root's layout below is e, f and b without
    // it.
    ASSERT_EQ(g->appendChild(a), QEL_OK);
    EXPECT_EQ(Layout(g), "@y a ");
    EXPECT_EQ(Layout(root), "e f b ");
    QELIDOMNode_var parent;
    a->getParentNode(parent);
    EXPECT_TRUE(parent == g);
}

TEST_F(DomElement, AttributesInOrderReplacedByName) {
    QELIDOMDocument_var document = NewDocument();
    QELIDOMElement_var root = Root(document);
    auto attribute = [&](const char* name, const char* value) {
        QELIDOMAttr_var a;
        EXPECT_EQ(document->createAttribute(name, a), QEL_OK);
        EXPECT_EQ(a->setValue(value), QEL_OK);
        return a;
    };
    QELIDOMAttr_var first = attribute("b", "1");
    ASSERT_EQ(root->setAttributeNode(first), QEL_OK);
    ASSERT_EQ(root->setAttributeNode(attribute("a", "2")), QEL_OK);
    ASSERT_EQ(root->setAttributeNode(attribute("c", "3")), QEL_OK);
    ASSERT_EQ(root->setAttributeNode(attribute("b", "4")), QEL_OK);  // replaces in place
    // The set before this one put value 4 in the place of first and left first without an owner.
    // Otherwise this call would be refused, as an attribute that is in use elsewhere is.
    ASSERT_EQ(root->setAttributeNode(first), QEL_OK);  // detached by the replacement, back again

    QELIDOMNamedNodeMap_var map;
    ASSERT_EQ(root->getAttributes(map), QEL_OK);
    unsigned length = 0;
    map->getLength(length);
    ASSERT_EQ(length, 3u);
    // "b" keeps index 0 through both replacements and has the value 1 again, since first is back.
    // The order is that of first insertion, not of the alphabet.
    const char* expected[][2] = {{"b", "1"}, {"a", "2"}, {"c", "3"}};
    for (unsigned i = 0; i < 3; ++i) {
        QELIDOMNode_var node;
        ASSERT_EQ(map->item(i, node), QEL_OK);
        QELUnicodeString value;
        node->getNodeValue(value);
        EXPECT_EQ(NameOf(node), expected[i][0]);
        EXPECT_EQ(value, expected[i][1]);
    }
    QELIDOMNode_var node;
    EXPECT_EQ(map->item(3, node), QEL_E_INDEX);
    EXPECT_EQ(node, nullptr);

    QELIDOMAttr_var found;
    ASSERT_EQ(root->getAttributeNode("c", found), QEL_OK);
    QELUnicodeString value;
    found->getValue(value);
    EXPECT_EQ(value, "3");
    // found is given a real attribute first, so the null after the call proves that a missing name
    // clears the output. The status is still success, in contrast to the list and map, which
    // report an index past the end as an error.
    found = first;
    EXPECT_EQ(root->getAttributeNode("missing", found), QEL_OK);
    EXPECT_EQ(found, nullptr);
    found = first;
    EXPECT_EQ(root->getAttributeNode("root", found), QEL_OK);  // a known name, but not an attribute here
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(map->getNamedItem("a", node), QEL_OK);
    EXPECT_EQ(NameOf(node), "a");
}

TEST_F(DomElement, WideElementsKeepOrderAndFindByName) {
    // Past a few dozen attributes lookups go through an index; the order,
    // the in-place replacement and the children after them must not change.
    QELIDOMDocument_var document = NewDocument();
    QELIDOMElement_var root = Root(document);
    // The child is there before the attributes, so each attribute added later has to go in ahead
    // of it without being counted as a child or moving it.
    ASSERT_EQ(root->appendChild(NewElement(document, "child")), QEL_OK);
    constexpr unsigned kCount = 300;
    for (unsigned i = 0; i < kCount; ++i) {
        QELIDOMAttr_var a;
        const std::string name = "a" + std::to_string(i);
        ASSERT_EQ(document->createAttribute(name.c_str(), a), QEL_OK);
        // Each value equals its name, so a lookup that lands on a neighbour shows by its value as
        // well.
        a->setValue(name.c_str());
        ASSERT_EQ(root->setAttributeNode(a), QEL_OK);
    }
    QELIDOMAttr_var replacement;
    // Replaces one in the middle once all 300 are in place. The position must stay 150, and a
    // lookup by name must give the new node, not the one it replaced.
    ASSERT_EQ(document->createAttribute("a150", replacement), QEL_OK);
    replacement->setValue("new");
    ASSERT_EQ(root->setAttributeNode(replacement), QEL_OK);

    QELIDOMNamedNodeMap_var map;
    root->getAttributes(map);
    unsigned length = 0;
    map->getLength(length);
    ASSERT_EQ(length, kCount);
    for (unsigned i = 0; i < kCount; ++i) {
        const std::string name = "a" + std::to_string(i);
        QELIDOMNode_var byIndex;
        QELIDOMAttr_var byName;
        ASSERT_EQ(map->item(i, byIndex), QEL_OK);
        ASSERT_EQ(root->getAttributeNode(name.c_str(), byName), QEL_OK);
        // Both ways must lead to the same node and not just to equal names, so position and name
        // lookup cannot drift apart after the replacement.
        ASSERT_TRUE(byName == byIndex) << name;
        QELUnicodeString value;
        byName->getValue(value);
        EXPECT_EQ(value.Str(), i == 150 ? std::string("new") : name);
    }
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"child"});
}

TEST_F(DomElement, SetAttributeNodeRefusals) {
    QELIDOMDocument_var document = NewDocument();
    QELIDOMDocument_var other = NewDocument();
    QELIDOMElement_var root = Root(document);
    QELIDOMElement_var child = NewElement(document, "child");
    QELIDOMAttr_var used, foreign;
    ASSERT_EQ(document->createAttribute("u", used), QEL_OK);
    ASSERT_EQ(other->createAttribute("f", foreign), QEL_OK);
    // Gives used an owner, which is what the third refusal below depends on.
    ASSERT_EQ(child->setAttributeNode(used), QEL_OK);

    EXPECT_EQ(root->setAttributeNode(QELIDOMAttr_var()), QEL_E_INVALID_ARGUMENT);
    EXPECT_EQ(root->setAttributeNode(foreign), QEL_E_WRONG_DOCUMENT);
    // An attribute is not moved from one element to another as appendChild moves a child. One that
    // already has an owner is refused and stays where it is.
    EXPECT_EQ(root->setAttributeNode(used), QEL_E_HIERARCHY);
    EXPECT_EQ(child->setAttributeNode(used), QEL_OK);  // already there: nothing changes
    QELIDOMNamedNodeMap_var map;
    root->getAttributes(map);
    // Starts at a value that is neither expected result, so the zero below has to be written by
    // the call. It shows that none of the refused attributes reached the root.
    unsigned length = 9;
    map->getLength(length);
    EXPECT_EQ(length, 0u);
    child->getAttributes(map);
    map->getLength(length);
    // Still one: setting the attribute again on its own element neither doubled nor dropped it,
    // and the refused call on the root did not take it away.
    EXPECT_EQ(length, 1u);
}

}  // namespace
