// Every allocation of a parse, a build and a save is the document's arena's
// or the counted allocator's, which the out-of-memory loop reaches: none is
// the C++ heap's. This program replaces the global operator new and counts
// the calls made on this thread while a scope is open. With MinGW the C++
// runtime is a DLL of its own, whose calls to operator new the program's
// replacement does not see: there the count covers the library's own code,
// not the standard library's.
#include "QELIDOMAttr.h"
#include "QELIDOMDocument.h"
#include "QELIDOMElement.h"
#include "QELIDOMImplementation.h"
#include "QELIDOMNodeList.h"
#include "QELIDOMText.h"
#include "QELIXMLDOMDocumentBuilder.h"
#include "QELXMLDOMService.h"

#include "GlobalNewHook.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#  include <unistd.h>
#endif

namespace {

thread_local bool tCounting = false;
thread_local std::size_t tCalls = 0;
thread_local std::size_t tFirstSizes[8] = {};

// The calls to the global operator new while one lives.
class NewCalls {
public:
    NewCalls() noexcept {
        tCalls = 0;
        tCounting = true;
    }
    ~NewCalls() { tCounting = false; }
    NewCalls(const NewCalls&) = delete;
    NewCalls& operator=(const NewCalls&) = delete;

    std::size_t Count() const noexcept { return tCalls; }
    // The sizes of the first few, for the message of a failure.
    std::string Sizes() const {
        const bool was = tCounting;
        tCounting = false;
        std::string sizes;
        for (std::size_t i = 0; i < tCalls && i < sizeof tFirstSizes / sizeof tFirstSizes[0]; ++i)
            sizes += std::to_string(tFirstSizes[i]) + " ";
        tCounting = was;
        return sizes;
    }
};

}  // namespace

void OnGlobalNew(std::size_t size) noexcept {
    if (tCounting) {
        if (tCalls < sizeof tFirstSizes / sizeof tFirstSizes[0]) tFirstSizes[tCalls] = size;
        ++tCalls;
    }
}

namespace {

constexpr int kAttributes = 5000;

// An internal subset with general and parameter entities and defaults,
// names and texts longer than a string keeps in place, 5,000 attributes on
// one element, references in content and in values, both kinds of line end.
std::string DocumentWithSubset() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE assembly-with-a-long-name [\r\n"
        "<!ENTITY % declared-in-a-parameter-entity "
        "\"<!ENTITY part-description 'a description longer than a string keeps'>\">\n"
        "%declared-in-a-parameter-entity;\n"
        "<!ENTITY company-name \"Company &amp; Sons, a name longer than a string keeps\">\n"
        "<!ENTITY block \"" +
        std::string(3000, 'b') +
        "\">\n"
        "<!ATTLIST assembly-with-a-long-name default-attribute-name CDATA "
        "\"a default value longer than a string keeps\" fixed-token NMTOKEN #FIXED \" token \">\n"
        "<!ATTLIST part kind CDATA \"standard-part-kind\">\n]>\r\n<assembly-with-a-long-name";
    for (int i = 0; i < kAttributes; ++i)
        xml += "\n  attribute-number-" + std::to_string(i) + "=\"value &company-name; " + std::to_string(i) +
               "\"";
    xml += ">\r\n";
    for (int i = 0; i < 200; ++i)
        xml += "  <part id=\"p" + std::to_string(i) + "\">&part-description;&block;</part>\r\n";
    return xml + "</assembly-with-a-long-name>\n";
}

class DomHeapUse : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, _builder), QEL_OK); }

    QELIXMLDOMDocumentBuilder_var _builder;
};

void* volatile tKept = nullptr;

// The count itself.
TEST_F(DomHeapUse, TheCountSeesTheHeap) {
    std::size_t count = 0;
    {
        const NewCalls calls;
        tKept = ::operator new(100);
        count = calls.Count();
    }
    ::operator delete(tKept);
    EXPECT_EQ(count, 1u);
}

TEST_F(DomHeapUse, AParseCallsNoGlobalNew) {
    const std::string xml = DocumentWithSubset();
    const TempXmlFile file(xml);
    const QELUnicodeString path(file.Path());
    const QELListValQELUnicodeString none;
    // Once before: what a first use sets up once per process is not a parse's.
    {
        QELIDOMDocument_var document;
        ASSERT_EQ(_builder->parseMemory(xml.data(), xml.size(), document), QEL_OK);
    }
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        QELIDOMDocument_var document;
        const NewCalls calls;
        const int status = fromFile ? _builder->parse(path, document, none, none, QELISAXEntityResolver_var(),
                                                      QELISAXErrorHandler_var())
                                    : _builder->parseMemory(xml.data(), xml.size(), document);
        EXPECT_EQ(status, QEL_OK);
        document = QELIDOMDocument_var();
        EXPECT_EQ(calls.Count(), 0u) << "sizes: " << calls.Sizes();
    }
}

TEST_F(DomHeapUse, ABuildAndItsSavesCallNoGlobalNew) {
    // The arguments are the caller's strings, made before.
    const QELUnicodeString rootName("assembly-with-a-long-name");
    const QELUnicodeString partName("part-element-with-a-long-name");
    const QELUnicodeString text("a text longer than a string keeps in place");
    std::vector<QELUnicodeString> names;
    std::vector<QELUnicodeString> values;
    for (int i = 0; i < kAttributes; ++i) {
        names.emplace_back(("attribute-number-" + std::to_string(i)).c_str());
        values.emplace_back(("a value longer than a string keeps " + std::to_string(i)).c_str());
    }
    const TempXmlFile file("old");
    const QELUnicodeString path(file.Path());
    std::vector<QELUnicodeString> paths{path};
#ifndef _WIN32
    // A file with another name is rewritten in place.
    const TempXmlFile linked("old");
    const std::string otherName = linked.Path() + ".other";
    ASSERT_EQ(::link(linked.Path().c_str(), otherName.c_str()), 0);
    paths.emplace_back(linked.Path().c_str());
#endif
    const QELListValQELUnicodeString none;
    std::string saved;
    saved.reserve(1);

    QELIDOMDocument_var document;
    {
        const NewCalls calls;
        QELIDOMImplementation_var implementation;
        ASSERT_EQ(_builder->getDOMImplementation(implementation), QEL_OK);
        ASSERT_EQ(
            implementation->createDocument(QELUnicodeString(), rootName, QELIDOMDocumentType_var(), document),
            QEL_OK);
        QELIDOMElement_var root;
        ASSERT_EQ(document->getDocumentElement(root), QEL_OK);
        for (int i = 0; i < kAttributes; ++i) {
            QELIDOMAttr_var attribute;
            ASSERT_EQ(document->createAttribute(names[static_cast<std::size_t>(i)], attribute), QEL_OK);
            ASSERT_EQ(attribute->setValue(values[static_cast<std::size_t>(i)]), QEL_OK);
            ASSERT_EQ(root->setAttributeNode(attribute), QEL_OK);
        }
        for (int i = 0; i < 500; ++i) {
            QELIDOMElement_var part;
            QELIDOMText_var node;
            ASSERT_EQ(document->createElement(partName, part), QEL_OK);
            ASSERT_EQ(document->createTextNode(text, node), QEL_OK);
            ASSERT_EQ(part->appendChild(node), QEL_OK);
            ASSERT_EQ(root->appendChild(part), QEL_OK);
            QELIDOMNodeList_var children;
            ASSERT_EQ(root->getChildNodes(children), QEL_OK);
        }
        EXPECT_EQ(calls.Count(), 0u) << "sizes: " << calls.Sizes();
    }
    for (const QELUnicodeString& target : paths) {
        const NewCalls calls;
        EXPECT_EQ(_builder->write(document, target, none, none), QEL_OK);
        EXPECT_EQ(calls.Count(), 0u) << target.Str() << " sizes: " << calls.Sizes();
    }
    {
        const NewCalls calls;
        EXPECT_EQ(_builder->writeToString(document, saved, none, none), QEL_OK);
        // The caller's string itself, made once the text is whole.
#ifdef _WIN32
        EXPECT_LE(calls.Count(), 1u) << "sizes: " << calls.Sizes();
#else
        EXPECT_EQ(calls.Count(), 1u) << "sizes: " << calls.Sizes();
#endif
    }
    EXPECT_GT(saved.size(), 100000u);
#ifndef _WIN32
    ::unlink(otherName.c_str());
#endif
}

}  // namespace
