// A document takes all its memory as chunks of its arena. These tests make
// the n-th chunk request fail, and every one after it, for n = 1, 2, ...
// until the operation succeeds: each failure must be reported as running
// out of memory, leave what already existed whole, and leak nothing (the
// sanitizer build checks that).
#include "QELXMLDOMService.h"
#include "detail/DomNodes.h"
#include "detail/DomSerializer.h"
#include "detail/DomStorage.h"

#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Chunk requests of this thread fail from the n-th on while one lives.
class FailingChunks {
public:
    explicit FailingChunks(std::uint64_t n) noexcept { qel_detail::FailChunkRequestsFrom(n); }
    ~FailingChunks() { qel_detail::FailChunkRequestsFrom(0); }
    FailingChunks(const FailingChunks&) = delete;
    FailingChunks& operator=(const FailingChunks&) = delete;
};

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

constexpr int kMostRequests = 500;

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
    for (const std::string& xml : {SmallDocument(), WideDocument(), DefaultsDocument()}) {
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

// Builds a document the way the writer does, step by step, and saves it;
// false, with the failing status checked, at the first step that fails.
bool BuildAndSave(const QELIXMLDOMDocumentBuilder_var& builder, QELIDOMDocument_var& document,
                  const std::string& path) {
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
    return ok(builder->write(document, path.c_str(), none, none));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DomOutOfMemory, BuildingAndSavingFailCleanlyAtEveryChunkRequest) {
    const TempXmlFile file("");
    QELIDOMDocument_var reference;
    ASSERT_TRUE(BuildAndSave(_builder, reference, file.Path()));
    const std::string expected = FileText(file.Path());

    const int n = FirstSuccess([&] {
        std::ofstream(file.Path(), std::ios::binary | std::ios::trunc) << "old";
        QELIDOMDocument_var document;
        if (BuildAndSave(_builder, document, file.Path())) {
            EXPECT_EQ(FileText(file.Path()), expected);
            return true;
        }
        EXPECT_EQ(FileText(file.Path()), "old");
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
}

}  // namespace
