// A parsed element whose children are regularly indented keeps no nodes for
// its indentation (DomElement::IsCompact), and a value element no node for
// its text (DomElement::HoldsInlineText). Through the public interfaces
// each must be the element it would be with them: these tests parse each
// document twice, once keeping every node, and compare the two node by
// node, before and after the nodes are made, after changes, on several
// threads, and while memory runs out.
#include "DomNodes.h"
#include "DomSerializer.h"
#include "DomTreeSink.h"
#include "QELIDOMText.h"
#include "XmlParserFor.h"

#include "FailingChunks.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel_detail::DomDocument;
using qel_detail::DomElement;

// Parses into a new document, with `compact` telling the sink whether it may leave nodes out. On
// failure the test is marked failed and null comes back, so callers assert on the result before
// they use it.
QELIDOMDocument_var ParseKeeping(const std::string& xml, bool compact) {
    QELIDOMDocument_var document(DomDocument::Create());
    if (document == nullptr) {
        ADD_FAILURE() << "no memory";
        return document;
    }
    // Declared outside the block, as the message is still read after the sink is gone.
    qel_detail::ParseError error;
    bool ok;
    {
        qel_detail::DomTreeSink sink(*static_cast<DomDocument*>(document.Get()), 0, compact);
        ok = qel_detail::ParseMemoryFor(xml.data(), xml.size(), sink, error);
    }
    EXPECT_TRUE(ok) << error.message;
    return ok ? document : QELIDOMDocument_var();
}

// Collects what the serializer writes. It accepts every write, so a save that fails here has not
// failed because of its sink.
class StringSink final : public qel_detail::ByteSink {
public:
    bool Write(const char* data, std::size_t size) override {
        text.append(data, size);
        return true;
    }
    std::string text;
};

// Both of Save's forms.
std::string Saved(const QELIDOMDocument_var& document) {
    std::string both;
    for (const bool indent : {false, true}) {
        StringSink sink;
        EXPECT_TRUE(
            qel_detail::SerializeDocument(*static_cast<const DomDocument*>(document.Get()), indent, sink));
        // The bar keeps the plain and the indented form apart, so text that slid from one into the
        // other would still show as a difference.
        both += sink.text + "|";
    }
    return both;
}

QELIDOMElement_var Root(const QELIDOMDocument_var& document) {
    QELIDOMElement_var root;
    EXPECT_EQ(document->getDocumentElement(root), QEL_OK);
    return root;
}

// The downcast is unchecked: the node must be an element made by this implementation. The callers
// here pass a document's root.
const DomElement* Internal(const QELIDOMNode_var& node) {
    return static_cast<const DomElement*>(static_cast<const QELIDOMNode*>(node.Get()));
}

// Compact elements of the tree below `node`, and how many of them are
// still unexpanded; elements that hold their text inline.
void CountCompact(const DomElement* e, int& compact, int& unexpanded, int* values = nullptr) {
    // All counts are added to, not set, so the caller zeroes them before the call. `values` may be
    // left null by callers that don't need it.
    if (values != nullptr && e->HoldsInlineText()) ++*values;
    if (e->IsCompact()) {
        ++compact;
        // An element stays compact after its nodes are made; only its state changes. That is why
        // the two counts are taken separately.
        if (DomElement::IsRunState(e->CompactState().load())) ++unexpanded;
    }
    // Goes down through the kept children and not through the public child list, since walking
    // that list would expand the very elements being counted.
    for (std::uint32_t i = 0; i < e->KeptCount(); ++i) {
        const QELIDOMNode* child = e->KeptChildren()[i];
        if (child->GetKind() == qel_detail::Kind::Element)
            CountCompact(qel_detail::AsElement(child), compact, unexpanded, values);
    }
}

// Takes the getter as a member pointer, so names and values are read and checked by the same code.
std::string Text(int (QELIDOMNode::*get)(QELUnicodeString&) const, const QELIDOMNode_var& node) {
    QELUnicodeString text;
    EXPECT_EQ(((*node).*get)(text), QEL_OK);
    return text.Str();
}

// The node and everything below it through every reading call, as one
// text; checks on the way that each child list gives the same node each
// time, that first and last child are its ends and that each child names
// the node as its parent.
void Walk(const QELIDOMNode_var& node, std::string& out) {
    unsigned short type = 0;
    ASSERT_EQ(node->getNodeType(type), QEL_OK);
    // A text node holding t comes out as 3:#text="t" [0], which is type, name, value and then the
    // number of children.
    out += std::to_string(type) + ":" + Text(&QELIDOMNode::getNodeName, node) + "=\"" +
           Text(&QELIDOMNode::getNodeValue, node) + "\"";
    QELIDOMNamedNodeMap_var attributes;
    ASSERT_EQ(node->getAttributes(attributes), QEL_OK);
    // A node without an attribute map skips this part, so the conversion to an element below is
    // made only for nodes that have one.
    if (attributes != nullptr) {
        unsigned count = 0;
        attributes->getLength(count);
        for (unsigned i = 0; i < count; ++i) {
            QELIDOMNode_var a;
            ASSERT_EQ(attributes->item(i, a), QEL_OK);
            out += " " + Text(&QELIDOMNode::getNodeName, a) + "=" + Text(&QELIDOMNode::getNodeValue, a);
        }
        QELIDOMElement_var element(node);
        std::string_view value;
        // The value goes into the text as well, so an element that offers one in one tree but not
        // in the other makes the walks differ.
        if (element->getTextValue(value)) out += " value=" + std::string(value);
    }
    QELIDOMNodeList_var children;
    ASSERT_EQ(node->getChildNodes(children), QEL_OK);
    unsigned length = 0;
    children->getLength(length);
    out += " [" + std::to_string(length);
    QELIDOMNode_var first, last;
    ASSERT_EQ(node->getFirstChild(first), QEL_OK);
    ASSERT_EQ(node->getLastChild(last), QEL_OK);
    for (unsigned i = 0; i < length; ++i) {
        QELIDOMNode_var child, again, parent;
        ASSERT_EQ(children->item(i, child), QEL_OK);
        ASSERT_EQ(children->item(i, again), QEL_OK);
        // A node made on expansion has to be kept by its element. Were it made anew for each
        // request, the two pointers would differ.
        EXPECT_EQ(child.Get(), again.Get()) << i;
        if (i == 0) {
            EXPECT_EQ(child.Get(), first.Get());
        }
        if (i + 1 == length) {
            EXPECT_EQ(child.Get(), last.Get());
        }
        ASSERT_EQ(child->getParentNode(parent), QEL_OK);
        // Indentation and value texts made late must be linked to their element just as parsed
        // children are.
        EXPECT_EQ(parent.Get(), node.Get()) << i;
        out += " ";
        // A fatal assertion in the nested call leaves only that call. The walk up here goes on
        // with the next child.
        Walk(child, out);
    }
    if (length == 0) {
        // An empty list must agree with both end calls, which then give null.
        EXPECT_TRUE(first == nullptr && last == nullptr);
    }
    QELIDOMNode_var past;
    // One past the end is refused, also when the list has just been filled by expansion.
    EXPECT_EQ(children->item(length, past), QEL_E_INDEX);
    out += "]";
}

// Starts at the document node, so comments and instructions outside the root are covered too. The
// walk expands the compact elements it passes, so whatever needs them unexpanded has to come
// before it.
std::string WalkAll(const QELIDOMDocument_var& document) {
    std::string out;
    Walk(QELIDOMNode_var(document), out);
    return out;
}

// The lookups that read a compact element as it is, without expanding it,
// on `compact`, checked against the same on `plain`: the count of
// children, findElement over every range that starts at each child and
// findChildElement of each tag, then the same below every element found.
void CompareLookups(const QELIDOMElement_var& plain, const QELIDOMElement_var& compact) {
    QELIDOMNodeList_var plainList, compactList;
    ASSERT_EQ(plain->getChildNodes(plainList), QEL_OK);
    ASSERT_EQ(compact->getChildNodes(compactList), QEL_OK);
    unsigned length = 0, compactLength = 0;
    plainList->getLength(length);
    compactList->getLength(compactLength);
    // Fatal, because the loops below use the plain tree's length for both lists.
    ASSERT_EQ(compactLength, length);
    std::string_view plainValue, compactValue;
    // Both the result and the text must match, for elements that have a value and for those that
    // don't.
    EXPECT_EQ(compact->getTextValue(compactValue), plain->getTextValue(plainValue));
    EXPECT_EQ(compactValue, plainValue);
    std::set<std::string> tags;
    std::vector<QELIDOMElement_var> plainElements;
    // The tags are gathered from the plain tree only. Reading the children of the compact one by
    // index would expand it before the lookups are tried.
    for (unsigned i = 0; i < length; ++i) {
        QELIDOMNode_var child;
        plainList->item(i, child);
        unsigned short type = 0;
        child->getNodeType(type);
        if (type == QEL_ELEMENT_NODE) tags.insert(Text(&QELIDOMNode::getNodeName, child));
    }
    // A tag that none of the documents contains, to cover the search that finds nothing.
    tags.insert("absent");
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        QELIDOMElement_var plainFirst, compactFirst;
        plain->findChildElement(tag.c_str(), plainFirst);
        compact->findChildElement(tag.c_str(), compactFirst);
        // Only presence is compared, as the two elements belong to different documents and can't
        // be the same object.
        EXPECT_EQ(compactFirst == nullptr, plainFirst == nullptr);
        for (unsigned from = 0; from <= length + 1; ++from) {
            // Covers ranges of one and two positions, the rest of the list and an end beyond it.
            // With 5 children, `from` reaches 6, so the range from 6 to 5 is tried as well.
            for (const unsigned to : {from + 1, from + 2, length, length + 3}) {
                unsigned plainIndex = 0, compactIndex = 0;
                QELIDOMElement_var plainFound, compactFound;
                const int plainStatus = plainList->findElement(from, to, tag, plainIndex, plainFound);
                const int compactStatus = compactList->findElement(from, to, tag, compactIndex, compactFound);
                EXPECT_EQ(compactStatus, plainStatus) << from << " " << to;
                // The index is compared for failed searches too, so both trees must leave the same
                // number behind.
                EXPECT_EQ(compactIndex, plainIndex) << from << " " << to;
                EXPECT_EQ(compactFound == nullptr, plainFound == nullptr) << from << " " << to;
                // Goes down only from the range that starts at the element itself and runs to the
                // end, not from each range that happens to find it. The last two positions can
                // come up twice, because from + 1 or from + 2 equals the length there.
                if (to == length && plainFound != nullptr && plainIndex == from) {
                    plainElements.push_back(plainFound);
                    SCOPED_TRACE(from);
                    CompareLookups(plainFound, compactFound);
                }
            }
        }
    }
}

// A document and the number of elements in it, root included, that the parser should keep compact.
// In "indented" these are r and the first a; the empty a has no indentation to leave out.
struct Shape {
    const char* name;
    std::string xml;
    int compact;  // elements kept compact
};

std::vector<Shape> Shapes() {
    std::string many = "<r>";
    // Each child carries its own number, so a child returned for the wrong position shows up in
    // the walk.
    for (int i = 0; i < 40; ++i) many += "\n  <c n=\"" + std::to_string(i) + "\"/>";
    many += "\n</r>";
    std::string wide = "<r";
    // Name and value share a number, as in a7="7", so a mix-up between attributes would be seen.
    for (int i = 0; i < 40; ++i) wide += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    wide += ">\n  <c/>\n  <d>1</d>\n</r>";
    // The rows mark out what counts as regular: the same run of blanks before every child, and
    // some run before the end tag, which may be shorter, equal or longer. Text, CDATA or a missing
    // or differing run among the children rules it out. A line feed with 128 spaces is still
    // accepted, one with 129 is not. Runs written with character references or coming from an
    // entity count like plain ones.
    return {
        {"indented", "<r>\n  <a x=\"1\">\n    <b>t</b>\n    <c/>\n  </a>\n  <a/>\n</r>", 2},
        {"tabs", "<r>\n\t<a>\n\t\t<b>t</b>\n\t</a>\n</r>", 2},
        {"crlf", "<r>\r\n  <a>\r\n    <b/>\r\n  </a>\r\n</r>", 2},
        {"comments and instructions", "<!--top--><r>\n  <!--c-->\n  <a/>\n  <?pi data?>\n</r><?end?>", 1},
        {"deeper", "<r>\n <a>\n      <b>\n                <c>\n d\n</c>\n      </b>\n </a>\n</r>", 3},
        {"end run as long", "<r>\n  <a/>\n  <b/>\n  </r>", 1},
        {"end run longer", "<r>\n  <a/>\n      </r>", 1},
        {"blanks without line feed", "<r> <a/> <b/> </r>", 1},
        {"one child", "<r>\n  <a/>\n</r>", 1},
        {"long names", "<r>\n  <b/>\n  <an-element-of-a-long-name/>\n  <b/>\n</r>", 1},
        {"run in pieces", "<r>\n &#32;<a/>\n  <b/>&#10;</r>", 1},
        {"many", many, 1},
        {"wide", wide, 1},
        {"empty", "<r/>", 0},
        {"empty with end tag", "<r></r>", 0},
        {"only a run", "<r>\n  </r>", 0},
        {"mixed content", "<r>\n  text <b>x</b>\n</r>", 0},
        {"text after", "<r>\n  <a/>\n  tail\n</r>", 0},
        {"two runs", "<r>\n  <a/>\n    <b/>\n</r>", 0},
        {"adjacent children", "<r>\n  <a/><b/>\n</r>", 0},
        {"no first run", "<r><a/>\n  <b/>\n</r>", 0},
        {"no end run", "<r>\n  <a/>\n  <b/></r>", 0},
        {"mixed blanks", "<r>\n \t<a/>\n \t</r>", 0},
        {"longest run", "<r>\n" + std::string(128, ' ') + "<a/>\n</r>", 1},
        {"run too long", "<r>\n" + std::string(129, ' ') + "<a/>\n</r>", 0},
        {"cdata", "<r>\n  <![CDATA[<x>]]>\n  <a/>\n</r>", 0},
        {"entity", "<!DOCTYPE r [<!ENTITY e \"<a/>\n  <b/>\">]><r>\n  &e;\n</r>", 1},
        {"irregular outside, regular inside", "<r><a>\n  <b/>\n</a>text</r>", 1},
        {"values",
         "<r>\n  <v>text</v>\n  <w a=\"1\">x</w>\n  <e> lead</e>\n  <p>R&amp;D &lt;1&gt;</p>\n"
         "  <q><![CDATA[c]]></q>\n  <m>a<b/>c</m>\n  <l>" +
             std::string(70000, 'l') + "</l>\n</r>",
         1},
        {"a value for the root", "<r>only</r>", 0},
    };
}

// The order matters here: the unexpanded tree is saved and searched first, then a walk expands it,
// and then the same checks are made again on the expanded tree.
TEST(DomCompactIndentation, ReadsAsTheTreeWithEveryIndentationNode) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        const QELIDOMDocument_var plain = ParseKeeping(shape.xml, false);
        const QELIDOMDocument_var compact = ParseKeeping(shape.xml, true);
        ASSERT_TRUE(plain != nullptr && compact != nullptr);
        int compactCount = 0, unexpanded = 0, plainValues = 0;
        CountCompact(Internal(QELIDOMNode_var(Root(plain))), compactCount, unexpanded, &plainValues);
        // The plain tree must have neither compact elements nor inline texts, or the comparisons
        // below would set the compact form against itself.
        EXPECT_EQ(compactCount + plainValues, 0);
        CountCompact(Internal(QELIDOMNode_var(Root(compact))), compactCount, unexpanded);
        EXPECT_EQ(compactCount, shape.compact);

        // Saving and the lookups read it as it is.
        const std::string saved = Saved(plain);
        EXPECT_EQ(Saved(compact), saved);
        CompareLookups(Root(plain), Root(compact));
        // Reset because CountCompact adds to what it is given.
        compactCount = unexpanded = 0;
        CountCompact(Internal(QELIDOMNode_var(Root(compact))), compactCount, unexpanded);
        // Still as many as were parsed, which shows that neither saving nor the lookups expanded
        // an element.
        EXPECT_EQ(unexpanded, shape.compact);

        // A walk through the child lists expands it, and then reads the
        // same again.
        const std::string walked = WalkAll(plain);
        EXPECT_EQ(WalkAll(compact), walked);
        compactCount = unexpanded = 0;
        CountCompact(Internal(QELIDOMNode_var(Root(compact))), compactCount, unexpanded);
        // Expansion makes the nodes but leaves the elements marked compact.
        EXPECT_EQ(compactCount, shape.compact);
        EXPECT_EQ(unexpanded, 0);
        EXPECT_EQ(WalkAll(compact), walked);
        EXPECT_EQ(Saved(compact), saved);
        CompareLookups(Root(plain), Root(compact));
    }
}

// Which elements hold their text inline: those of no attribute whose only
// child is a text that starts with no blank.
TEST(DomCompactIndentation, ValuesHoldTheirText) {
    // The count covers the root as well, so a root that holds only text gives 1. Text from
    // entities, character references and CDATA counts like plain text, while an attribute, a
    // leading blank or a second child rules an element out.
    const struct {
        const char* xml;
        int values;
    } cases[] = {
        {"<r>\n  <v>text</v>\n  <v>1</v>\n</r>", 2},
        {"<r><v>R&amp;D</v><v>&#65;b</v><v><![CDATA[c]]></v></r>", 3},
        {"<r><v a=\"1\">x</v><v> lead</v><v>\n</v><v>a<b/></v><v><!--c-->x</v><v/></r>", 0},
        {"<r>only</r>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const QELIDOMDocument_var document = ParseKeeping(c.xml, true);
        ASSERT_TRUE(document != nullptr);
        int compact = 0, unexpanded = 0, values = 0;
        const DomElement* root = Internal(QELIDOMNode_var(Root(document)));
        CountCompact(root, compact, unexpanded, &values);
        EXPECT_EQ(values, c.values);
    }
}

// The child at each position of `path` from the root, found by
// findElement so that nothing on the way is expanded.
QELIDOMElement_var ElementAt(const QELIDOMDocument_var& document, const std::vector<const char*>& path) {
    // At each step the first child with the tag is taken, so {"a", "b"} gives the first b in the
    // first a of the root. Each tag must exist, as the next step calls through the element found.
    QELIDOMElement_var e = Root(document);
    for (const char* tag : path) {
        QELIDOMElement_var child;
        e->findChildElement(tag, child);
        EXPECT_TRUE(child != nullptr) << tag;
        e = child;
    }
    return e;
}

// Positions here count indentation too: child 0 of an indented element is the blanks before its
// first tag. Asking for it makes the nodes, unlike ElementAt.
QELIDOMNode_var ChildAt(const QELIDOMNode_var& node, unsigned i) {
    QELIDOMNodeList_var list;
    EXPECT_EQ(node->getChildNodes(list), QEL_OK);
    QELIDOMNode_var child;
    EXPECT_EQ(list->item(i, child), QEL_OK);
    return child;
}

using Change = std::function<void(const QELIDOMDocument_var&)>;

// One change, run on the plain and on the compact tree alike. It has to find its nodes by tag or
// position, since pointers from one tree mean nothing in the other.
struct ChangeCase {
    const char* name;
    Change change;
};

std::vector<ChangeCase> Changes() {
    // The changes that use this helper capture it by copy, because they run after this function
    // has returned.
    auto element = [](const QELIDOMDocument_var& d, const char* name) {
        QELIDOMElement_var e;
        EXPECT_EQ(d->createElement(name, e), QEL_OK);
        return e;
    };
    return {
        {"append an element",
         [=](const QELIDOMDocument_var& d) {
             // The new element lands behind the end tag's indentation, so the children are no
             // longer regularly indented.
             EXPECT_EQ(ElementAt(d, {"a"})->appendChild(element(d, "new")), QEL_OK);
         }},
        {"append text",
         [](const QELIDOMDocument_var& d) {
             QELIDOMText_var t;
             ASSERT_EQ(d->createTextNode("more", t), QEL_OK);
             // The root already ends in a text, its last indentation, so two text nodes come to
             // stand next to each other.
             EXPECT_EQ(Root(d)->appendChild(t), QEL_OK);
         }},
        {"move a kept child out",
         [](const QELIDOMDocument_var& d) {
             // With b gone, the indentation before it and the one after it become neighbours in a,
             // and both must survive.
             EXPECT_EQ(ElementAt(d, {"z"})->appendChild(ElementAt(d, {"a", "b"})), QEL_OK);
         }},
        {"move a kept child to the end of its own parent",
         [](const QELIDOMDocument_var& d) {
             // Appending a child its parent already has moves it: b leaves its place and comes to
             // stand after the last indentation.
             EXPECT_EQ(ElementAt(d, {"a"})->appendChild(ElementAt(d, {"a", "b"})), QEL_OK);
         }},
        {"move a child with compact children into another",
         [](const QELIDOMDocument_var& d) {
             // The moved element may still be unexpanded and must bring its own indentation along.
             EXPECT_EQ(ElementAt(d, {"z"})->appendChild(ElementAt(d, {"a"})), QEL_OK);
         }},
        {"move indentation out",
         [](const QELIDOMDocument_var& d) {
             // The blanks moved here had no node of their own until ChildAt asked for them.
             EXPECT_EQ(ElementAt(d, {"z"})->appendChild(ChildAt(QELIDOMNode_var(ElementAt(d, {"a"})), 0)),
                       QEL_OK);
         }},
        {"move the end tag's indentation to the end again",
         [](const QELIDOMDocument_var& d) {
             QELIDOMElement_var a = ElementAt(d, {"a"});
             QELIDOMNode_var last;
             ASSERT_EQ(a->getLastChild(last), QEL_OK);
             // This first move leaves the order as it was; the next one takes the first
             // indentation to the end.
             EXPECT_EQ(a->appendChild(last), QEL_OK);
             EXPECT_EQ(a->appendChild(ChildAt(QELIDOMNode_var(a), 0)), QEL_OK);
         }},
        {"set a new attribute",
         [](const QELIDOMDocument_var& d) {
             QELIDOMAttr_var a;
             ASSERT_EQ(d->createAttribute("y", a), QEL_OK);
             ASSERT_EQ(a->setValue("2"), QEL_OK);
             // The element has x already and gains y, while its children must stay as they are.
             EXPECT_EQ(ElementAt(d, {"a"})->setAttributeNode(a), QEL_OK);
         }},
        {"replace an attribute",
         [](const QELIDOMDocument_var& d) {
             QELIDOMAttr_var a;
             ASSERT_EQ(d->createAttribute("x", a), QEL_OK);
             ASSERT_EQ(a->setValue("3"), QEL_OK);
             // An attribute of the same name takes the place of the old one, so x goes from 1 to 3
             // and is not listed twice.
             EXPECT_EQ(ElementAt(d, {"a"})->setAttributeNode(a), QEL_OK);
         }},
        {"append to a value",
         [=](const QELIDOMDocument_var& d) {
             // b holds its text inline until now. With a second child it needs a real text node in
             // front of the new element.
             EXPECT_EQ(ElementAt(d, {"a", "b"})->appendChild(element(d, "new")), QEL_OK);
         }},
        {"move a value's text out",
         [](const QELIDOMDocument_var& d) {
             QELIDOMNode_var text;
             ASSERT_EQ(ElementAt(d, {"a", "b"})->getFirstChild(text), QEL_OK);
             // The text becomes a node when it is asked for. Once it has moved, b must be empty
             // and not offer the old value again.
             EXPECT_EQ(ElementAt(d, {"z"})->appendChild(text), QEL_OK);
         }},
        {"move a value's text into its own element again",
         [](const QELIDOMDocument_var& d) {
             QELIDOMElement_var b = ElementAt(d, {"a", "b"});
             // The only child is taken out and put back, so b must end up with one t, neither lost
             // nor doubled.
             EXPECT_EQ(b->appendChild(ChildAt(QELIDOMNode_var(b), 0)), QEL_OK);
         }},
        {"set an attribute on a value",
         [](const QELIDOMDocument_var& d) {
             QELIDOMAttr_var a;
             ASSERT_EQ(d->createAttribute("u", a), QEL_OK);
             // A parsed element with an attribute does not hold its text inline, but one that
             // gains an attribute later must still read as the same text.
             EXPECT_EQ(ElementAt(d, {"a", "b"})->setAttributeNode(a), QEL_OK);
         }},
        {"refused moves change nothing",
         [](const QELIDOMDocument_var& d) {
             // An element can't go into its own descendant, a text can't stand directly under the
             // document, and an element can't go into itself.
             QELIDOMElement_var a = ElementAt(d, {"a"});
             EXPECT_EQ(ElementAt(d, {"a", "b"})->appendChild(a), QEL_E_HIERARCHY);
             EXPECT_EQ(d->appendChild(ChildAt(QELIDOMNode_var(a), 0)), QEL_E_HIERARCHY);
             EXPECT_EQ(a->appendChild(a), QEL_E_HIERARCHY);
         }},
    };
}

// By the rules of Shapes, r, a and z are compact here and b holds its text inline. a has an
// attribute and three kinds of children to move, and z is the place to move them to.
const char* const kChangedDocument =
    "<r>\n  <a x=\"1\">\n    <b>t</b>\n    <!--c-->\n    <c/>\n  </a>\n  <z>\n    <q/>\n  </z>\n</r>";

TEST(DomCompactIndentation, ChangesAfterParseAsWithEveryIndentationNode) {
    for (const ChangeCase& c : Changes()) {
        SCOPED_TRACE(c.name);
        // Changed before anything expanded it, and after.
        for (const bool expandFirst : {false, true}) {
            SCOPED_TRACE(expandFirst);
            // Both trees are parsed anew for each round, so no change builds on an earlier one.
            const QELIDOMDocument_var plain = ParseKeeping(kChangedDocument, false);
            const QELIDOMDocument_var compact = ParseKeeping(kChangedDocument, true);
            ASSERT_TRUE(plain != nullptr && compact != nullptr);
            if (expandFirst) {
                EXPECT_EQ(WalkAll(compact), WalkAll(plain));
            }
            c.change(plain);
            c.change(compact);
            // Saving and the lookups come before the walk, which would expand whatever the change
            // has left unexpanded.
            EXPECT_EQ(Saved(compact), Saved(plain));
            CompareLookups(Root(plain), Root(compact));
            EXPECT_EQ(WalkAll(compact), WalkAll(plain));
        }
    }
}

// Nodes made on expansion are nodes like any other: a reference keeps the
// document, and the same node comes back for the same position.
TEST(DomCompactIndentation, MadeNodesKeepTheirDocumentAndIdentity) {
    // Declared outside the block so that they outlive the document variable and are then the only
    // references left.
    QELIDOMNode_var indentation;
    QELIDOMNode_var again;
    {
        const QELIDOMDocument_var document = ParseKeeping(kChangedDocument, true);
        ASSERT_TRUE(document != nullptr);
        QELIDOMElement_var a = ElementAt(document, {"a"});
        ASSERT_EQ(a->getFirstChild(indentation), QEL_OK);
        // The same position asked for through the list, where the line before went through the
        // first child.
        again = ChildAt(QELIDOMNode_var(a), 0);
    }
    EXPECT_EQ(indentation.Get(), again.Get());
    // A line feed and four spaces, read after the document variable has gone.
    EXPECT_EQ(Text(&QELIDOMNode::getNodeValue, indentation), "\n    ");
    QELIDOMNode_var parent;
    // The parent was not held by the test either, so reaching it shows that the tree around the
    // node is still there.
    ASSERT_EQ(indentation->getParentNode(parent), QEL_OK);
    EXPECT_EQ(Text(&QELIDOMNode::getNodeName, parent), "a");
}

// Readers on several threads may expand the same element at once: all see
// the same nodes.
TEST(DomCompactIndentation, ExpandsOnceUnderReadersOnManyThreads) {
    std::string xml = "<r>";
    // Each c is compact and each d holds its text inline, so threads meet in the expansion of the
    // root and again in making the texts. The root has 601 children: 300 elements and 301 runs.
    for (int i = 0; i < 300; ++i) xml += "\n  <c>\n    <d>v</d>\n  </c>";
    xml += "\n</r>";
    const QELIDOMDocument_var document = ParseKeeping(xml, true);
    ASSERT_TRUE(document != nullptr);
    const QELIDOMElement_var root = Root(document);
    constexpr int kThreads = 6;
    // Each thread writes only to its own entry, and the outer vectors keep their size while the
    // threads run, so no lock is needed. The pointers stay comparable because `document` outlives
    // the threads.
    std::vector<std::vector<const void*>> seen(kThreads);
    std::vector<std::string> saved(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value, since the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            QELIDOMElement_var mine = root;  // NOLINT(performance-unnecessary-copy-initialization)
            QELIDOMNodeList_var list;
            // A thread that gives up here leaves its list empty, which shows as a difference from
            // any thread that got its nodes.
            if (mine->getChildNodes(list) != QEL_OK) return;
            unsigned length = 0;
            list->getLength(length);
            // Two entries for each child: the child itself at 2 * i and the node below it at 2 * i
            // + 1.
            seen[t].resize(2 * std::size_t{length});
            // Half the threads walk from the end; one saves while the
            // others expand.
            for (unsigned k = 0; k < length; ++k) {
                // With 601 children, thread 1 starts at 600 while thread 0 starts at 0, so they
                // reach the same texts from opposite ends.
                const unsigned i = t % 2 == 0 ? k : length - 1 - k;
                QELIDOMNode_var child, grandChild;
                if (list->item(i, child) != QEL_OK) continue;
                // An element's value's text, a text's nothing.
                QELIDOMElement_var c(child), d;
                // `c` is null for an indentation text, and `d` then stays null too, so the child
                // itself is asked and gives no grandchild.
                if (c != nullptr) c->findChildElement("d", d);
                if (d != nullptr ? d->getFirstChild(grandChild) != QEL_OK
                                 : child->getFirstChild(grandChild) != QEL_OK)
                    continue;
                seen[t][2 * i] = child.Get();
                seen[t][2 * i + 1] = grandChild.Get();
                // Thread 1 saves at every fiftieth step, in the midst of the others' expansion,
                // and joins the results into one string.
                if (t == 1 && k % 50 == 0) saved[t] += Saved(document);
            }
        });
    }
    // After the joins, `seen` and `saved` can be read without further care.
    for (auto& th : threads) th.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << t;
    const std::string once = Saved(document);
    // The saves are joined, so the final form is looked for inside the string: one made during the
    // expansion must match one made after it.
    EXPECT_NE(saved[1].find(once), std::string::npos);
}

// Expanding needs memory: where none is left, the call fails as any call
// that runs out of memory does, and the tree is as it was.
TEST(DomCompactIndentation, ExpansionWithoutMemoryFailsAndChangesNothing) {
    std::string xml = "<r>";
    // So many children that making their nodes has to ask for new chunks; the check for at least
    // one failure below depends on it.
    for (int i = 0; i < 3000; ++i) xml += "\n  <c>" + std::to_string(i) + "</c>";
    xml += "\n</r>";
    const QELIDOMDocument_var plain = ParseKeeping(xml, false);
    ASSERT_TRUE(plain != nullptr);
    // Taken once from the plain tree, which stays unchanged for all ways and rounds.
    const std::string expected = WalkAll(plain);
    const std::string expectedSave = Saved(plain);
    // Each way takes what it needs but the expansion with memory, then
    // makes the call that expands.
    using Call = std::function<int()>;
    // `prepare` runs with memory and returns a call that holds all it needs, so a failure comes
    // from the expansion. The call must be repeatable, as it is made again after a failure.
    struct Way {
        const char* name;
        std::function<Call(const QELIDOMDocument_var&)> prepare;
    };
    const Way ways[] = {
        {"first child",
         [](const QELIDOMDocument_var& d) -> Call {
             return [root = Root(d)] {
                 QELIDOMNode_var child;
                 const int status = root->getFirstChild(child);
                 // The result must be null exactly when the call fails, so no half-made node gets
                 // out.
                 EXPECT_EQ(child == nullptr, status != QEL_OK);
                 return status;
             };
         }},
        {"last child",
         [](const QELIDOMDocument_var& d) -> Call {
             return [root = Root(d)] {
                 QELIDOMNode_var child;
                 return root->getLastChild(child);
             };
         }},
        {"item",
         [](const QELIDOMDocument_var& d) -> Call {
             QELIDOMNodeList_var list;
             EXPECT_EQ(Root(d)->getChildNodes(list), QEL_OK);
             return [list] {
                 QELIDOMNode_var child;
                 // Position 2 is the indentation before the second c, a node that exists only
                 // after expansion.
                 const int status = list->item(2, child);
                 EXPECT_EQ(child == nullptr, status != QEL_OK);
                 return status;
             };
         }},
        {"append",
         [](const QELIDOMDocument_var& d) -> Call {
             QELIDOMElement_var e;
             EXPECT_EQ(d->createElement("c", e), QEL_OK);
             // The new element is made beforehand, so only the append itself can run short.
             return [root = Root(d), e] { return root->appendChild(e); };
         }},
        {"values' texts",
         [](const QELIDOMDocument_var& d) -> Call {
             QELIDOMNodeList_var list;
             EXPECT_EQ(Root(d)->getChildNodes(list), QEL_OK);
             std::vector<QELIDOMElement_var> values;
             unsigned length = 0, at = 0;
             list->getLength(length);
             // Steps from one c to the next by findElement, which leaves the root unexpanded. They
             // are found at 1, 3, 5 and so on up to 5999; an index at or beyond the length ends
             // the search.
             for (unsigned from = 0; from < length; from = at + 1) {
                 QELIDOMElement_var value;
                 if (list->findElement(from, length, "c", at, value) != QEL_OK || at >= length) break;
                 values.push_back(value);
             }
             EXPECT_EQ(values.size(), 3000u);
             return [values] {
                 // One text needs little memory, so all 3000 are asked for in turn. Texts made
                 // before a failure may stay, as the tree reads the same with them.
                 for (const QELIDOMElement_var& value : values) {
                     QELIDOMNode_var text;
                     const int status = value->getFirstChild(text);
                     if (status != QEL_OK) return status;
                 }
                 return QEL_OK;
             };
         }},
        {"move a kept child out",
         [](const QELIDOMDocument_var& d) -> Call {
             QELIDOMElement_var c, e;
             Root(d)->findChildElement("c", c);
             EXPECT_EQ(d->createElement("e", e), QEL_OK);
             // Taking c out of the root needs the root's nodes, while `e` stands outside the tree,
             // so a failed move must leave c in its place.
             return [c, e] { return e->appendChild(c); };
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        int failures = 0;
        // `n` is raised until the call gets through, and the upper limit only ends the loop should
        // that not happen. Each round parses anew, so the expansion starts from an unexpanded
        // tree.
        for (std::uint64_t n = 1; n < 200; ++n) {
            const QELIDOMDocument_var compact = ParseKeeping(xml, true);
            ASSERT_TRUE(compact != nullptr);
            const Call call = way.prepare(compact);
            int status;
            {
                // In force only for this block. Parsing and preparing before it, and the checks
                // after it, have memory.
                const FailingChunks failing(n);
                status = call();
            }
            if (status == QEL_OK) break;
            ++failures;
            EXPECT_EQ(status, QEL_E_FAIL);
            // Whole, and it goes on once memory is back.
            EXPECT_EQ(Saved(compact), expectedSave);
            // Comes after the save, because the walk expands the tree; the repeated call then
            // works on expanded elements.
            EXPECT_EQ(WalkAll(compact), expected);
            EXPECT_EQ(call(), QEL_OK);
        }
        // A way that got through at the first try would have shown nothing about running out of
        // memory.
        EXPECT_GE(failures, 1);
    }
}

}  // namespace
