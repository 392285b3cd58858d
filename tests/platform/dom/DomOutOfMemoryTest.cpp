// A document takes all its memory as chunks of its arena. These tests make
// the n-th chunk request fail, and every one after it, for n = 1, 2, ...
// until the operation succeeds: each failure must be reported as running
// out of memory, leave what already existed whole, and leak nothing (the
// sanitizer build checks that).
#include "DomNodes.h"
#include "DomSerializer.h"
#include "DomStorage.h"
#include "QELXMLDOMService.h"

#include "FailingChunks.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#  include <unistd.h>
#endif

namespace {

class StringSink final : public qel_detail::ByteSink {
public:
    bool Write(const char* data, std::size_t size) override {
        text.append(data, size);
        return true;
    }
    std::string text;
};

std::string Saved(const QELIDOMDocument_var& document) {
    StringSink sink;
    EXPECT_TRUE(qel_detail::SerializeDocument(*static_cast<const qel_detail::DomDocument*>(document.Get()),
                                              true, sink));
    return sink.text;
}

// Small, but it needs chunks of every sort: several of node pages, names,
// text, child arrays, one of its own for a long text, and a wide element's
// index by name.
std::string SmallDocument() {
    std::string xml = "<?xml version=\"1.0\"?>\n<!--top--><Assembly>\n  <Wide";
    for (int i = 0; i < 40; ++i) xml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    xml += "/>\n  <Long>" + std::string(40000, 'x') + "</Long>\n";
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        xml += "  <Part id=\"" + n + "\" name=\"part" + n + "\">\n    <Mass>" + n +
               ".5</Mass>\n    <Label>R&amp;D " + n + "</Label>\n  </Part>\n";
    }
    return xml + "  <?pi data?>\n</Assembly>\n";
}

// Its name table and its element's index by name outgrow the document's
// chunks and take pages of their own.
std::string WideDocument() {
    std::string xml = "<r";
    for (int i = 0; i < 6000; ++i) xml += " n" + std::to_string(i) + "=\"\"";
    return xml + "><a/><b>t</b></r>";
}

// Defaults that many elements share, one of them long enough to need a
// chunk of its own for its one stored copy.
std::string DefaultsDocument() {
    std::string xml =
        "<!DOCTYPE r [<!ATTLIST p d CDATA \"" + std::string(20000, 'd') + "\" f CDATA #FIXED \"urn:f\">]><r>";
    for (int i = 0; i < 150; ++i) xml += "<p n=\"" + std::to_string(i) + "\"/>";
    return xml + "<p d=\"own\"/></r>";
}

// The parser's own tables: general and parameter entities, names and texts
// longer than a string holds in place, one text of several kilobytes, an
// attribute list with defaults, references in content and in values, and
// line ends of both kinds. Given as UTF-16 too, which is decoded through a
// buffer of its own.
std::string EntitiesDocument() {
    const std::string longName = "entity-with-a-rather-long-name";
    std::string xml = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [\r\n"
                      "<!ENTITY % declarations \"<!ENTITY short 'short text'>\">\n%declarations;\n"
                      "<!ENTITY " +
                      longName +
                      " \"a text longer than a string keeps in place\">\n"
                      "<!ENTITY large \"" +
                      std::string(3000, 'l') +
                      "\">\n"
                      "<!ENTITY nested \"[&short;|&" +
                      longName +
                      ";]\">\n"
                      "<!ATTLIST item kind CDATA \"plain\" code NMTOKEN \"  c1  \" long CDATA \"" +
                      std::string(200, 'v') + "\">\n]>\r\n<r>";
    for (int i = 0; i < 40; ++i) {
        xml += "<item n=\"" + std::to_string(i) + "&short;\">&nested;&large;</item>\r\n";
    }
    return xml + "</r>";
}

std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// One text long enough to take pages of its own and to grow them several
// times, in pieces split by references and line ends, with an element
// after it whose bytes land beside it.
std::string LongTextDocument() {
    std::string xml = "<r><data>";
    for (int i = 0; xml.size() < 700000; ++i) xml += "line " + std::to_string(i) + " &amp; &#x42; more\r\n";
    return xml + "</data><after a=\"v\">t</after></r>";
}

// Decoded by the system's converter, into a buffer of its own.
std::string SystemEncodedDocument() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n<r a=\"\xB1\">";
    for (int i = 0; i < 200; ++i) xml += "<p>\xA3\xF3\x64\xBC " + std::to_string(i) + "</p>\n";
    return xml + "</r>";
}

constexpr int kMostRequests = 1500;

// Runs `attempt` with the n-th chunk request failing for n = 1, 2, ...;
// gives the first n for which it succeeded, 0 when none did. The attempt
// checks its own failures.
template <class Attempt>
int FirstSuccess(Attempt attempt) {
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    const int failures = result.total_part_count();
    for (int n = 1; n <= kMostRequests; ++n) {
        bool succeeded;
        {
            FailingChunks failing(static_cast<std::uint64_t>(n));
            succeeded = attempt();
        }
        if (succeeded) return n;
        // One report of a fault is enough.
        if (result.total_part_count() != failures) return 0;
    }
    return 0;
}

class DomOutOfMemory : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, _builder), QEL_OK); }

    QELIDOMDocument_var Parse(const std::string& xml) {
        QELIDOMDocument_var document;
        EXPECT_EQ(_builder->parseMemory(xml.data(), xml.size(), document), QEL_OK);
        return document;
    }

    QELIXMLDOMDocumentBuilder_var _builder;
};

TEST_F(DomOutOfMemory, ParsingFailsAsOutOfMemoryAtEveryChunkRequest) {
    for (const std::string& xml : {SmallDocument(), WideDocument(), DefaultsDocument(), EntitiesDocument(),
                                   Utf16(EntitiesDocument()), SystemEncodedDocument(), LongTextDocument()}) {
        SCOPED_TRACE(xml.substr(0, 40));
        const std::string expected = Saved(Parse(xml));
        const TempXmlFile file(xml);
        const QELListValQELUnicodeString none;
        struct Way {
            const char* name;
            std::function<int(QELIDOMDocument_var&)> parse;
        };
        const Way ways[] = {
            {"memory",
             [&](QELIDOMDocument_var& d) { return _builder->parseMemory(xml.data(), xml.size(), d); }},
            {"file",
             [&](QELIDOMDocument_var& d) {
                 return _builder->parse(file.Path().c_str(), d, none, none, QELISAXEntityResolver_var(),
                                        QELISAXErrorHandler_var());
             }},
        };
        // A reference held from before must survive every failure.
        const QELIDOMDocument_var before = Parse("<kept/>");
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            const int n = FirstSuccess([&] {
                QELIDOMDocument_var document = before;
                const int status = way.parse(document);
                if (status == QEL_OK) {
                    // Saved with memory back: the save has a loop of its own.
                    qel_detail::FailChunkRequestsFrom(0);
                    EXPECT_EQ(_builder->GetLastErrorMessage(), "");
                    EXPECT_EQ(Saved(document), expected);
                    return true;
                }
                EXPECT_EQ(status, QEL_E_FAIL);
                EXPECT_EQ(_builder->GetLastErrorMessage(), "Out of memory");
                EXPECT_TRUE(document == before);
                return false;
            });
            // Fewer would mean the document did not reach the paths worth failing.
            EXPECT_GE(n, 5);
        }
    }
}

// Builds a document the way the writer does, step by step, and saves it to
// a string and to each of `paths`; false, with the failing status checked,
// at the first step that fails.
bool BuildAndSave(const QELIXMLDOMDocumentBuilder_var& builder, QELIDOMDocument_var& document,
                  const std::vector<std::string>& paths, std::string& savedText) {
    auto ok = [](int status) {
        if (status == QEL_OK) return true;
        EXPECT_EQ(status, QEL_E_FAIL);
        return false;
    };
    QELIDOMImplementation_var implementation;
    if (!ok(builder->getDOMImplementation(implementation))) return false;
    if (!ok(implementation->createDocument("", "Assembly", QELIDOMDocumentType_var(), document))) {
        EXPECT_EQ(document, nullptr);
        return false;
    }
    QELIDOMElement_var root, wide, spare;
    if (!ok(document->getDocumentElement(root)) || !ok(document->createElement("Wide", wide)) ||
        !ok(root->appendChild(wide)) || !ok(document->createElement("Spare", spare)) ||
        !ok(root->appendChild(spare)))
        return false;
    auto attribute = [&](const QELIDOMElement_var& on, const std::string& name, const std::string& value) {
        QELIDOMAttr_var a;
        return ok(document->createAttribute(name.c_str(), a)) && ok(a->setValue(value.c_str())) &&
               ok(on->setAttributeNode(a));
    };
    auto text = [&](const QELIDOMElement_var& on, const std::string& value) {
        QELIDOMText_var t;
        return ok(document->createTextNode(value.c_str(), t)) && ok(on->appendChild(t));
    };
    for (int i = 0; i < 40; ++i) {
        if (!attribute(wide, "a" + std::to_string(i), std::to_string(i))) return false;
    }
    if (!text(spare, std::string(40000, 'x'))) return false;
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        QELIDOMElement_var part, mass;
        if (!text(root, "\n  ") || !ok(document->createElement("Part", part)) ||
            !ok(root->appendChild(part)) || !attribute(part, "id", n) ||
            !attribute(part, "name", "part" + n) || !ok(document->createElement("Mass", mass)) ||
            !text(mass, n + ".5"))
            return false;
        // Built aside, then moved under its part: a move that fails must
        // leave the node where it was.
        if (!ok(spare->appendChild(mass))) return false;
        if (!ok(part->appendChild(mass))) {
            QELIDOMNode_var parent;
            mass->getParentNode(parent);
            EXPECT_TRUE(parent == spare);
            return false;
        }
        QELIDOMNodeList_var children;
        if (!ok(part->getChildNodes(children))) return false;
    }
    const QELListValQELUnicodeString none;
    std::string saved = "kept";
    if (!ok(builder->writeToString(document, saved, none, none))) {
        EXPECT_EQ(saved, "kept");
        return false;
    }
    savedText = saved;
    // A save to a file that runs out of memory fails as the file's save,
    // and says why.
    for (const std::string& path : paths) {
        const int status = builder->write(document, path.c_str(), none, none);
        if (status == QEL_OK) continue;
        EXPECT_EQ(status, QEL_E_IO);
        EXPECT_NE(builder->GetLastWriteErrorMessage().Str().find("out of memory"), std::string::npos)
            << builder->GetLastWriteErrorMessage().Str();
        return false;
    }
    return true;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DomOutOfMemory, BuildingAndSavingFailCleanlyAtEveryChunkRequest) {
    const TempXmlFile file("");
    std::vector<std::string> paths{file.Path()};
#ifndef _WIN32
    // A file with a second name is rewritten in place, from a copy of its
    // text gathered in memory.
    const TempXmlFile linked("");
    const std::string otherName = linked.Path() + ".other";
    ASSERT_EQ(::link(linked.Path().c_str(), otherName.c_str()), 0);
    paths.push_back(linked.Path());
#endif
    QELIDOMDocument_var reference;
    std::string expected;
    ASSERT_TRUE(BuildAndSave(_builder, reference, paths, expected));
    for (const std::string& path : paths) EXPECT_EQ(FileText(path), expected);

    const int n = FirstSuccess([&] {
        for (const std::string& path : paths)
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "old";
        QELIDOMDocument_var document;
        std::string text;
        if (BuildAndSave(_builder, document, paths, text)) {
            EXPECT_EQ(text, expected);
            for (const std::string& path : paths) EXPECT_EQ(FileText(path), expected);
            return true;
        }
        for (const std::string& path : paths) {
            const std::string now = FileText(path);
            // Saved, or left as it was.
            EXPECT_TRUE(now == "old" || now == expected) << path;
        }
        if (document == nullptr) return false;
        // What was built before the failure is a whole tree, and the
        // document goes on once memory is back.
        qel_detail::FailChunkRequestsFrom(0);
        const std::string partial = Saved(document);
        EXPECT_EQ(Saved(Parse(partial)), partial);
        QELIDOMElement_var root, more;
        EXPECT_EQ(document->getDocumentElement(root), QEL_OK);
        EXPECT_EQ(document->createElement("More", more), QEL_OK);
        EXPECT_EQ(root->appendChild(more), QEL_OK);
        return false;
    });
    EXPECT_GE(n, 5);
#ifndef _WIN32
    ::unlink(otherName.c_str());
#endif
}

}  // namespace
