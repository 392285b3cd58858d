// Documents built to hurt a reader: entities that would pull in local files
// or expand without end, nesting deep enough to exhaust a recursive stack,
// and very wide elements. Each is refused or read correctly, in bounded
// memory, and none crashes. Very deep and very wide trees are also built
// through the writer, saved and freed.
#include "HXMXmlAttributeIterator.h"
#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlRestoratorA.h"
#include "QELIDOMAttr.h"
#include "QELIDOMNamedNodeMap.h"
#include "QELIDOMNodeList.h"
#include "StressSize.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <cstdio>

#ifdef _WIN32
#  include <io.h>
#else
#  include <sys/resource.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Text that only the secret files hold: it must never reach a tree.
const char* const kMarker = "KOVA-SECRET-7d1f";

std::string Repeat(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Copied through iterators because the type of text differs: std::string in C++17, std::u8string
// from C++20. The generic form uses forward slashes, so the result also serves as a SYSTEM
// identifier on Windows.
std::string Utf8(const fs::path& path) {
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The stream closes on return, so the content is in the file before a reader opens it, and trunc
// lets one path serve for case after case.
void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The process's peak resident memory in kilobytes; 0 where unknown.
long PeakMemoryKb() {
#ifdef _WIN32
    // With 0 both before and after a case, the growth is 0 and the memory check holds without
    // measuring anything.
    return 0;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A high-water mark of the whole process: it does not fall when memory is freed. A case that
    // stays below the peak of an earlier one therefore shows a growth of 0.
    return usage.ru_maxrss;
#endif
}

// Sends whatever is written to the standard error stream, by anyone, to a
// scratch file for its lifetime, and gives it back: the library reports
// failures as results and prints nothing.
class CapturedStderr {
public:
    CapturedStderr() {
        // Sends out what was buffered before the capture, or it would land in the scratch file and
        // be blamed on the library.
        std::fflush(stderr);
        _file = std::tmpfile();
        // Without a scratch file nothing is redirected: _saved stays -1, and Text() gives an empty
        // string.
        if (_file == nullptr) return;
#ifdef _WIN32
        _saved = _dup(_fileno(stderr));
        if (_saved >= 0) _dup2(_fileno(_file), _fileno(stderr));
#else
        // The descriptor is redirected, not the FILE, so output that bypasses this stream is
        // caught as well. The duplicate keeps the way back to the real one.
        _saved = dup(fileno(stderr));
        if (_saved >= 0) dup2(fileno(_file), fileno(stderr));
#endif
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    ~CapturedStderr() {
        Restore();
        if (_file != nullptr) std::fclose(_file);
    }

    // Ends the capture and gives what was written.
    std::string Text() {
        Restore();
        std::string text;
        if (_file == nullptr) return text;
        // The writes left the file position at the end, so reading has to start over from the
        // beginning.
        std::rewind(_file);
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, _file)) > 0;) text.append(buffer, n);
        return text;
    }

private:
    void Restore() {
        // -1 marks nothing to restore, which lets the destructor call this again after Text() has.
        if (_saved < 0) return;
        // Must come before the stream is switched back, or text still in the buffer would go to
        // the real stream and miss the capture.
        std::fflush(stderr);
#ifdef _WIN32
        _dup2(_saved, _fileno(stderr));
        _close(_saved);
#else
        dup2(_saved, fileno(stderr));
        close(_saved);
#endif
        _saved = -1;
    }

    std::FILE* _file = nullptr;
    int _saved = -1;
};

// Hands the root to a check and looks through every name, text and
// attribute of the tree for the marker.
class InspectingRestorator : public HXMXmlRestoratorA {
public:
    InspectingRestorator(QELUnicodeString tag, std::function<void(QELIDOMElement_var&)> check)
        : _tag(std::move(tag)), _check(std::move(check)) {}
    QELUnicodeString GetElementName() override { return _tag; }
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        if (_check) _check(element);
        // An explicit stack in place of recursion, since these trees may be a million levels deep.
        // Nodes come off the back, so later children are visited first, which does not matter to
        // the search.
        std::vector<QELIDOMNode_var> pending{QELIDOMNode_var(element)};
        while (!pending.empty()) {
            QELIDOMNode_var node = std::move(pending.back());
            pending.pop_back();
            Look(node);
            QELIDOMNamedNodeMap_var attributes;
            node->getAttributes(attributes);
            unsigned int count = 0;
            if (attributes != nullptr) attributes->getLength(count);
            for (unsigned int i = 0; i < count; ++i) {
                QELIDOMNode_var attribute;
                attributes->item(i, attribute);
                Look(attribute);
            }
            QELIDOMNodeList_var children;
            node->getChildNodes(children);
            // Reset, or a node without a child list would be walked with its attribute count.
            count = 0;
            if (children != nullptr) children->getLength(count);
            for (unsigned int i = 0; i < count; ++i) {
                QELIDOMNode_var child;
                children->item(i, child);
                pending.push_back(child);
            }
        }
        return KOVA_S_OK;
    }

private:
    void Look(const QELIDOMNode_var& node) {
        QELUnicodeString name;
        QELUnicodeString value;
        node->getNodeName(name);
        node->getNodeValue(value);
        EXPECT_EQ(name.Str().find(kMarker), std::string::npos);
        EXPECT_EQ(value.Str().find(kMarker), std::string::npos) << "a secret file's text reached the tree";
    }

    QELUnicodeString _tag;
    std::function<void(QELIDOMElement_var&)> _check;
};

class HostileDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives the folder a name that another run, earlier or at the same time, is unlikely to
        // share, so their files do not mix.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        _scratch = fs::temp_directory_path() / ("kova-hostile-" + std::to_string(stamp));
        fs::create_directories(_scratch);
        _secretText = _scratch / "secret.txt";
        _secretDtd = _scratch / "secret.dtd";
        WriteFile(_secretText, kMarker);
        // Offers the marker three ways: through the entity leak, through a default for the
        // attribute leak of r, and through the entity deep, which is declared only once the
        // parameter entity inner is expanded.
        WriteFile(_secretDtd, std::string("<!ENTITY leak \"") + kMarker + "\">\n<!ATTLIST r leak CDATA \"" +
                                  kMarker + "\">\n<!ENTITY % inner \"<!ENTITY deep '" + kMarker +
                                  "'>\">\n%inner;\n");
    }
    void TearDown() override {
        std::error_code error;
        // The error_code overload reports instead of throwing, so a file that cannot be removed
        // does not fail the test.
        fs::remove_all(_scratch, error);
    }

    const fs::path& Scratch() const noexcept { return _scratch; }
    std::string SecretText() const { return Utf8(_secretText); }
    std::string SecretDtd() const { return Utf8(_secretDtd); }

private:
    fs::path _scratch;
    fs::path _secretText;
    fs::path _secretDtd;
};

enum class Outcome { Refused, Read };

TEST_F(HostileDocumentTest, EachIsRefusedOrReadWithoutHarm) {
    struct Case {
        const char* name;
        std::string document;
        Outcome outcome;
        const char* says;                                // the diagnosis; empty when read
        std::function<void(QELIDOMElement_var&)> check;  // on the root, when read
    };
    const char* const kExpansion = "Entity expansion produces too much text for the size of the document";
    const char* const kExternal = "The document refers to the external entity ext, which is never read";
    std::string laughs = "<!DOCTYPE r [\n<!ENTITY e0 \"lol\">\n";
    // Each level refers ten times to the one below, so e1 stands for 10 times "lol" and e10 for
    // 10^10 times, about 30 GB of text out of a document of less than 1 KB.
    for (int level = 1; level <= 10; ++level) {
        std::string refs;
        for (int i = 0; i < 10; ++i) refs += "&e" + std::to_string(level - 1) + ";";
        laughs += "<!ENTITY e" + std::to_string(level) + " \"" + refs + "\">\n";
    }
    laughs += "]>\n<r>&e10;</r>\n";
    // 50,000 characters referenced 50,000 times make 2.5 billion, from a document of about
    // 200,000. There is no nesting, so a limit on depth alone would not stop it.
    const std::string wideEntity = "<!DOCTYPE r [<!ENTITY e \"" + std::string(50000, 'x') + "\">]>\n";
    const std::size_t kAttributes = StressSize<std::size_t>(5000, 100000);
    const std::size_t kMillion = StressSize<std::size_t>(20000, 1000000);
    std::string manyAttributes = "<r";
    // Attribute a7 has the value 7, so a check can look one up by name and know what to expect.
    for (std::size_t i = 0; i < kAttributes; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    manyAttributes += "/>";

    // Defaults: each element that takes one shares its declaration's value.
    const auto OnManyElements = [](const std::string& subset, int count) {
        return "<!DOCTYPE r [" + subset + "]>\n<r>\n" + Repeat("<p/>\n", static_cast<std::size_t>(count)) +
               "</r>\n";
    };
    const auto EachHas = [](int count, const std::string& name, const std::string& value) {
        // Captures by value, because the check runs long after this function's arguments are gone.
        return [=](QELIDOMElement_var& root) {
            HXMXmlChildIterator children(root, "p");
            InspectingRestorator reader("r", nullptr);
            int seen = 0;
            for (; children.Next(); ++seen) {
                QELIDOMElement_var p = children.Current();
                QELUnicodeString read;
                // ASSERT_TRUE leaves just this lambda, which is why it must return void. It ends
                // the walk at the first bad element instead of reporting up to 20,000 of them.
                ASSERT_TRUE(reader.GetNodeAttribute(p, name.c_str(), read)) << seen;
                ASSERT_EQ(read.Str(), value) << seen;
            }
            EXPECT_EQ(seen, count);
        };
    };
    // On 20,000 elements this default comes to 2 million characters, which is read; the 50,000
    // characters of largeEntity on 12,000 elements come to 600 million, which is refused.
    const std::string longDefault(100, 'v');
    const std::string largeEntity(50000, 'x');
    std::string manyDefaults = "<!ATTLIST p";
    // The values are empty, so it is the number of attributes that grows: 2,000 on 50,000 elements
    // would be 100 million of them in the tree.
    for (int i = 0; i < 2000; ++i) manyDefaults += " d" + std::to_string(i) + " CDATA \"\"";
    manyDefaults += ">";
    std::string manyWithoutDefault = "<!ATTLIST p";
    // #IMPLIED gives no attribute, so an element takes just d, the last of 20,001 declarations.
    // Visiting them all for 20,000 elements would be some 400 million steps.
    for (int i = 0; i < 20000; ++i) manyWithoutDefault += " i" + std::to_string(i) + " CDATA #IMPLIED";
    manyWithoutDefault += " d CDATA \"x\">";

    // A dropped reference must leave no node at all, not even an empty text.
    const auto ExpectEmpty = [](QELIDOMElement_var& root) {
        QELIDOMNode_var child;
        root->getFirstChild(child);
        EXPECT_EQ(child, nullptr);
    };
    // Refused cases have a null check, as there is no tree to look at. The diagnosis is compared
    // in full for both outcomes, so a new case that is read must leave says empty.
    const Case cases[] = {
        {"external general entity, referenced",
         "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + SecretText() + "\">]>\n<r>&ext;</r>", Outcome::Refused,
         kExternal, nullptr},
        {"external general entity, as a file URL",
         "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" + SecretText() + "\">]>\n<r>&ext;</r>",
         Outcome::Refused, kExternal, nullptr},
        {"external general entity, declared only",
         "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + SecretText() + "\">]>\n<r>kept</r>", Outcome::Read, "",
         [](QELIDOMElement_var& root) {
             QELUnicodeString text;
             InspectingRestorator reader("r", nullptr);
             EXPECT_TRUE(reader.GetValueNode(root, text));
             EXPECT_EQ(text, "kept");
         }},
        // What only the unread declarations could define stands for nothing.
        {"external parameter entity",
         "<!DOCTYPE r [<!ENTITY % ext SYSTEM \"" + SecretDtd() + "\">\n%ext;\n]>\n<r>&leak;</r>",
         Outcome::Read, "", ExpectEmpty},
        {"external DTD, its entity referenced", "<!DOCTYPE r SYSTEM \"" + SecretDtd() + "\">\n<r>&leak;</r>",
         Outcome::Read, "", ExpectEmpty},
        {"external DTD with an attribute default", "<!DOCTYPE r SYSTEM \"" + SecretDtd() + "\">\n<r/>",
         Outcome::Read, "",
         [](QELIDOMElement_var& root) {
             // secret.dtd gives r a default for leak, so a count of 0 shows the DTD was not used.
             EXPECT_EQ(HXMXmlAttributeIterator(root).GetAllChildrenCount(), 0) << "no default may be applied";
         }},
        {"exponential entities", laughs, Outcome::Refused, kExpansion, nullptr},
        {"quadratic entity in text", wideEntity + "<r>" + Repeat("&e;", 50000) + "</r>", Outcome::Refused,
         kExpansion, nullptr},
        {"quadratic entity in an attribute", wideEntity + "<r a=\"" + Repeat("&e;", 50000) + "\"/>",
         Outcome::Refused, kExpansion, nullptr},
        {"text the declared encoding cannot decode",
         "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<r>\x80</r>", Outcome::Refused,
         "The byte 128 is not US-ASCII", nullptr},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>\n<r/>",
         Outcome::Refused, "The encoding x-no-such-encoding is not supported", nullptr},
        {"a long default on 20,000 elements",
         OnManyElements("<!ATTLIST p d CDATA \"" + longDefault + "\">", 20000), Outcome::Read, "",
         EachHas(20000, "d", longDefault)},
        {"a short entity as the default of 20,000 elements",
         OnManyElements("<!ENTITY e \"an entity's text\"><!ATTLIST p d CDATA \"&e;\">", 20000), Outcome::Read,
         "", EachHas(20000, "d", "an entity's text")},
        {"a large entity as the default of 12,000 elements",
         OnManyElements("<!ENTITY e \"" + largeEntity + "\"><!ATTLIST p d CDATA \"&e;\">", 12000),
         Outcome::Refused, kExpansion, nullptr},
        {"2,000 defaults on 50,000 elements", OnManyElements(manyDefaults, 50000), Outcome::Refused,
         kExpansion, nullptr},
        {"20,000 declarations without a default, on 20,000 elements",
         OnManyElements(manyWithoutDefault, 20000), Outcome::Read, "", EachHas(20000, "d", "x")},
        {"a million unclosed elements", Repeat("<a>", kMillion), Outcome::Refused,
         "The document ends before the element <a> started on line 1 is closed", nullptr},
        {"a million nested elements", "<r>" + Repeat("<a>", kMillion) + Repeat("</a>", kMillion) + "</r>",
         Outcome::Read, "", nullptr},
        {"100,000 attributes on one element", manyAttributes, Outcome::Read, "",
         [kAttributes](QELIDOMElement_var& root) {
             HXMXmlAttributeIterator attributes(root);
             EXPECT_EQ(attributes.GetAllChildrenCount(), static_cast<int>(kAttributes));
             int last = -1;
             InspectingRestorator reader("r", nullptr);
             EXPECT_TRUE(
                 reader.GetNodeAttribute(root, ("a" + std::to_string(kAttributes - 1)).c_str(), last));
             EXPECT_EQ(last, static_cast<int>(kAttributes - 1));
         }},
        {"1,000,000 children of one element", "<r>" + Repeat("<c/>", kMillion) + "<last/></r>", Outcome::Read,
         "",
         [kMillion](QELIDOMElement_var& root) {
             HXMXmlChildIterator children(root, "c");
             // The count takes in the element last as well, hence the + 1, while Next() is limited
             // to the name c.
             EXPECT_EQ(children.GetAllChildrenCount(), static_cast<int>(kMillion + 1));
             int seen = 0;
             while (children.Next()) ++seen;
             EXPECT_EQ(seen, static_cast<int>(kMillion));
             QELIDOMElement_var last;
             InspectingRestorator reader("r", nullptr);
             EXPECT_TRUE(reader.GetNode(root, "last", last));
         }},
    };

    const fs::path file = Scratch() / "hostile.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file, c.document);
        // Taken after the documents are built, so their own strings are already in the peak and do
        // not count as growth.
        const long memoryBefore = PeakMemoryKb();
        const auto start = std::chrono::steady_clock::now();

        HXMXmlDocReader reader;
        CapturedStderr printed;
        const bool read = reader.Initialize(Utf8(file).c_str()).IsSuccess();
        EXPECT_EQ(printed.Text(), "") << "the reader printed a message";

        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // For the record, not a limit: a test never judges speed.
        std::string key = c.name;
        // Turns the case name into a key of letters, digits and underscores. The cast matters, as
        // isalnum is undefined for a negative char.
        for (char& ch : key) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        RecordProperty(key + "_ms", std::to_string(elapsed.count()));
        // Far below what the expansions would need (gigabytes), far above
        // what the largest of these documents takes as a tree.
        EXPECT_LT(PeakMemoryKb() - memoryBefore, 512L * 1024) << "memory grew beyond bounds";

        EXPECT_EQ(read, c.outcome == Outcome::Read);
        EXPECT_EQ(reader.GetDiagnosis().GetMessage().Str(), c.says);
        if (read) {
            // Runs the case's check on the root, then searches the tree for the marker, so the
            // external cases that are read are searched too.
            InspectingRestorator inspector("r", c.check);
            EXPECT_TRUE(reader.Restore(inspector).IsSuccess());
        }
    }
}

TEST_F(HostileDocumentTest, AMillionDeepTreeIsSavedAndFreedWithoutExhaustingTheStack) {
    const int kDepth = StressSize(20000, 1000000);
    const fs::path file = Scratch() / "deep.xml";
    {
        HXMXmlDocWriter writer;
        ASSERT_TRUE(writer.Initialize("r", false).IsSuccess());
        QELIDOMElement_var parent = writer.GetRoot();
        for (int depth = 0; depth < kDepth; ++depth) {
            QELIDOMElement_var child;
            ASSERT_TRUE(writer.AddNode(parent, "a", child).IsSuccess());
            // The next element goes inside this one, which makes a chain: r and, below it, kDepth
            // elements a.
            parent = child;
        }
        ASSERT_TRUE(writer.Save(Utf8(file).c_str()).IsSuccess());
    }  // the tree is freed here, with every reference to it

    std::ifstream in(file, std::ios::binary);
    std::size_t opened = 0;
    std::size_t closed = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts lines, not tags, so it relies on the saved file having at most one opening and
        // one closing tag per line. With a depth of 3 there are two opening lines, the innermost
        // empty element, and two closing lines.
        if (line.find("<a>") != std::string::npos) ++opened;
        if (line.find("</a>") != std::string::npos) ++closed;
    }
    EXPECT_EQ(opened, static_cast<std::size_t>(kDepth - 1));  // the innermost is "<a/>"
    EXPECT_EQ(closed, static_cast<std::size_t>(kDepth - 1));

    // It reads back whole; walking down to the innermost element and
    // freeing the tree need no recursion either.
    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.Initialize(Utf8(file).c_str()).IsSuccess());
    InspectingRestorator inspector("r", [&](QELIDOMElement_var& root) {
        // A handle of its own, so walking down does not change root for the marker search that
        // follows the check.
        QELIDOMElement_var element(root);
        int depth = 0;
        // The comma operator drops the call's result and tests child instead. child is cleared
        // after each step, so a search that finds nothing and leaves it alone ends the loop;
        // otherwise the old element would be taken again and again.
        for (QELIDOMElement_var child; element->findChildElement("a", child), child != nullptr; ++depth) {
            element = child;
            child = nullptr;
        }
        EXPECT_EQ(depth, kDepth);
    });
    EXPECT_TRUE(reader.Restore(inspector).IsSuccess());
}

TEST_F(HostileDocumentTest, VeryLongNamesAndValuesReadBack) {
    const std::string name(50001, 'n');
    const std::string value(StressSize<std::size_t>(100000, 10000000), 'v');
    const fs::path file = Scratch() / "long.xml";
    {
        HXMXmlDocWriter writer;
        ASSERT_TRUE(writer.Initialize("r", false).IsSuccess());
        QELIDOMElement_var root = writer.GetRoot();
        QELIDOMElement_var child;
        ASSERT_TRUE(writer.AddNode(root, name.c_str(), child).IsSuccess());
        ASSERT_TRUE(writer.AddNodeAttribute(child, "a", value.c_str()).IsSuccess());
        ASSERT_TRUE(writer.Save(Utf8(file).c_str()).IsSuccess());
    }
    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.Initialize(Utf8(file).c_str()).IsSuccess());
    InspectingRestorator inspector("r", [&](QELIDOMElement_var& root) {
        InspectingRestorator readers("r", nullptr);
        QELIDOMElement_var child;
        ASSERT_TRUE(readers.GetNode(root, name.c_str(), child));
        QELUnicodeString read;
        ASSERT_TRUE(readers.GetNodeAttribute(child, "a", read));
        EXPECT_EQ(read.Str(), value);
    });
    EXPECT_TRUE(reader.Restore(inspector).IsSuccess());
}

// These counts drive the writer's loops and are what the reader must find again.
// EachIsRefusedOrReadWithoutHarm has a local kAttributes of its own, so a change here does not
// affect it.
const int kAttributes = StressSize(5000, 100000);
const int kChildren = StressSize(20000, 1000000);

TEST_F(HostileDocumentTest, VeryWideElementsBuiltByTheWriterReadBack) {
    const fs::path file = Scratch() / "wide.xml";
    {
        HXMXmlDocWriter writer;
        ASSERT_TRUE(writer.Initialize("r", false).IsSuccess());
        QELIDOMElement_var root = writer.GetRoot();
        QELIDOMElement_var holder;
        // The attributes go on holder and the children on the root beside it, so the iterator over
        // "c" also has to pass over an element of another name.
        ASSERT_TRUE(writer.AddNode(root, "holder", holder).IsSuccess());
        for (int i = 0; i < kAttributes; ++i) {
            ASSERT_TRUE(
                writer.AddNodeAttribute(holder, ("a" + std::to_string(i)).c_str(), std::to_string(i).c_str())
                    .IsSuccess());
        }
        for (int i = 0; i < kChildren; ++i) {
            QELIDOMElement_var child;
            ASSERT_TRUE(writer.AddNode(root, "c", child).IsSuccess());
        }
        ASSERT_TRUE(writer.Save(Utf8(file).c_str()).IsSuccess());
    }

    HXMXmlDocReader reader;
    ASSERT_TRUE(reader.Initialize(Utf8(file).c_str()).IsSuccess());
    InspectingRestorator inspector("r", [&](QELIDOMElement_var& root) {
        HXMXmlChildIterator children(root, "c");
        int seen = 0;
        while (children.Next()) ++seen;
        EXPECT_EQ(seen, kChildren);

        InspectingRestorator reader("r", nullptr);
        QELIDOMElement_var holder;
        ASSERT_TRUE(reader.GetNode(root, "holder", holder));
        HXMXmlAttributeIterator attributes(holder);
        int index = 0;
        // Gathered into one flag, so a wrong order gives one failure and not one per attribute.
        // The attributes must come back as added: a0, a1, a2 and so on.
        bool inOrder = true;
        while (attributes.Next()) {
            QELUnicodeString name;
            attributes.Current()->getName(name);
            inOrder = inOrder && name.Str() == "a" + std::to_string(index);
            ++index;
        }
        EXPECT_EQ(index, kAttributes);
        EXPECT_TRUE(inOrder);
        int middle = -1;
        // Looks up one from the middle by name, away from both ends: a count of 5000 gives a2500
        // with the value 2500.
        EXPECT_TRUE(reader.GetNodeAttribute(holder, ("a" + std::to_string(kAttributes / 2)).c_str(), middle));
        EXPECT_EQ(middle, kAttributes / 2);
    });
    // If Restore failed before calling the inspector, none of the checks above would have run;
    // this line makes that visible.
    EXPECT_TRUE(reader.Restore(inspector).IsSuccess());
}

}  // namespace
