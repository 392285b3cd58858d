// The parser against the three collections in xmlconf/ (see README.md
// there for how each test is judged). Every test of the indexes is read,
// classified, parsed once per process, and the figures are printed; each
// gtest lists all the tests of one collection that went wrong, so one run
// shows the whole picture instead of the first mismatch.
#include "XmlParser.h"

#include "CanonicalXml.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef KOVA_CONFORMANCE_DIR
#  error "KOVA_CONFORMANCE_DIR must name the folder of the conformance data"
#endif

using qel_detail::DocumentSink;
using qel_detail::ParseError;
using qel_detail::ParseFile;
using qel_detail::ParseMemory;

namespace {

// Ends in a slash because paths are joined to it by plain concatenation: the data folder, then
// "sun/", then the file.
const std::string kDataDir = std::string(KOVA_CONFORMANCE_DIR) + "/";

// What the master index in xmlconf/ pulls in as external entities. Our parser reads no
// external entity, so the master index cannot bring them in itself; the
// totals test catches a list that drifts from it.
struct Collection {
    // The same words are the parameters of XmlConformanceCollection, which picks its results by
    // this name. A name that differs there would match no result, and its tests would pass with a
    // count of 0.
    const char* name;
    const char* folder;  // relative to the data folder, with its slash
    std::vector<const char*> indexes;
};

const std::array<Collection, 3> kCollections = {{
    {"xmltest", "xmltest/", {"xmltest.xml"}},
    {"sun", "sun/", {"sun-valid.xml", "sun-invalid.xml", "sun-not-wf.xml", "sun-error.xml"}},
    {"oasis", "oasis/", {"oasis.xml"}},
}};

// The enumerators serve as indexes into the arrays of Figures, so they must start at 0 without
// gaps, and Scored must stay first because Print starts at 1 to leave it out.
enum class Reason {
    Scored,
    NotRunVersion,     // another XML or namespace version
    NotRunEdition,     // an edition other than the fifth
    ErrorType,         // TYPE="error": reporting is optional
    ExternalEntities,  // the verdict depends on an entity we never read
    Namespaces,        // needs namespace processing
};
// Must equal the number of enumerators in Reason: Count indexes arrays of this size by reason, so
// an enumerator added without raising it would write past their end.
constexpr std::size_t kReasonCount = 6;

const char* ReasonName(Reason reason) {
    switch (reason) {
    case Reason::Scored: return "scored";
    case Reason::NotRunVersion: return "not run, other version";
    case Reason::NotRunEdition: return "not run, other edition";
    case Reason::ErrorType: return "not scored, TYPE error";
    case Reason::ExternalEntities: return "not scored, external entities";
    case Reason::Namespaces: return "not scored, namespaces";
    }
    return "?";
}

bool IsRun(Reason reason) {
    return reason != Reason::NotRunVersion && reason != Reason::NotRunEdition;
}

struct TestCase {
    std::string collection;
    std::string index;  // the index file, relative to the data folder
    std::string id;
    std::string type;
    std::string entities = "none";
    std::string recommendation = "XML1.0";
    // Empty when the attribute is absent, which Classify takes as a fit. A list that is present
    // must name 1.0, or 5 for the edition, or the test is not run.
    std::optional<std::string> version;
    std::optional<std::string> edition;
    std::string uri;     // the document, relative to the data folder
    std::string output;  // likewise; empty when the test has none
};

// Compares whole tokens split at white space, so "5" is found in "1 2 5" but not in "15", which a
// plain search would accept. An empty list gives false.
bool HasToken(const std::string& tokens, std::string_view wanted) {
    std::istringstream in(tokens);
    std::string token;
    while (in >> token) {
        if (token == wanted) return true;
    }
    return false;
}

// The first rule that fits decides, so the order matters: a TYPE="error" test with EDITION "1 2 3
// 4" counts as NotRunEdition and is not parsed, while one that also names 5 counts as ErrorType
// and is.
Reason Classify(const TestCase& test) {
    const std::string& rec = test.recommendation;
    if (rec == "XML1.1" || rec == "NS1.1" || (test.version && !HasToken(*test.version, "1.0")))
        return Reason::NotRunVersion;
    if (test.edition && !HasToken(*test.edition, "5")) return Reason::NotRunEdition;
    if (test.type == "error") return Reason::ErrorType;
    if (test.entities != "none") return Reason::ExternalEntities;
    if (rec.rfind("NS1.0", 0) == 0) return Reason::Namespaces;
    return Reason::Scored;
}

// Gives nullopt for a file that cannot be opened and an empty string for an empty one. Binary mode
// keeps line ends as stored, which the exact comparison of outputs depends on.
std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool IsRelativeReference(std::string_view ref) {
    if (ref.empty() || ref.front() == '/' || ref.front() == '\\') return false;
    const auto colon = ref.find(':');
    // A colon before the first slash ends a scheme. In "file:x/y" the colon is at 4 and the slash
    // at 6, so it is refused; in "a/b:c" the slash at 1 comes before the colon at 3, so it is
    // relative. Without a slash find gives npos, which is not below the colon, so "a:b" is
    // refused.
    return colon == std::string_view::npos || ref.find('/') < colon;
}

// Collects the TEST elements of one index. The indexes are written for a
// non-validating reader too: every attribute testcases.dtd defaults is
// filled in here when absent. `base` is the index's folder; xml:base on a
// TESTCASES moves it for what that element holds.
class IndexSink final : public DocumentSink {
public:
    IndexSink(std::string collection, std::string index, std::string base, std::vector<TestCase>& tests,
              std::vector<std::string>& problems)
        : _collection(std::move(collection)), _index(std::move(index)), _rootBase(std::move(base)),
          _tests(tests), _problems(problems) {}

    bool StartElement(std::string_view name) override {
        _element.assign(name);
        _attributes.clear();
        return true;
    }
    bool Attribute(std::string_view name, std::string_view value) override {
        _attributes.emplace_back(std::string(name), std::string(value));
        return true;
    }
    // The element is handled here because its attributes are complete only now. The base it leaves
    // on the stack is what its children inherit.
    bool EndAttributes() override {
        std::string base = _bases.empty() ? _rootBase : _bases.back();
        if (_element == "TESTCASES") {
            if (const std::string* ref = Find("xml:base")) {
                if (IsRelativeReference(*ref)) {
                    const std::string resolved = base + *ref;
                    // Keeps everything up to the last slash, so a file name at the end falls away:
                    // "sun/a/b.xml" has it at 5 and gives "sun/a/". The result ends in a slash
                    // again, as the next join requires.
                    base = resolved.substr(0, resolved.rfind('/') + 1);
                } else {
                    Problem("xml:base \"" + *ref + "\" is not a relative reference");
                }
            }
        } else if (_element == "TEST") {
            AddTest(base);
        }
        // Pushed for every element, whatever its name, because EndElement pops without looking:
        // skipping one here would take away a parent's base and in the end pop an empty vector.
        _bases.push_back(std::move(base));
        return true;
    }
    bool EndElement() override {
        _bases.pop_back();
        return true;
    }
    bool Text(std::string_view) override { return true; }
    bool Comment(std::string_view) override { return true; }
    bool ProcessingInstruction(std::string_view, std::string_view) override { return true; }

private:
    // The pointer leads into _attributes and holds until StartElement clears the list. nullptr
    // means absent, which differs from an attribute with an empty value.
    const std::string* Find(std::string_view name) const {
        for (const auto& [attribute, value] : _attributes) {
            if (attribute == name) return &value;
        }
        return nullptr;
    }

    void Problem(const std::string& what) { _problems.push_back(_index + ": " + what); }

    // A TEST without one of the three required attributes is reported and dropped. Other problems
    // are reported too, but the test is kept, so it still counts in the totals.
    void AddTest(const std::string& base) {
        TestCase test;
        test.collection = _collection;
        test.index = _index;
        const std::string* id = Find("ID");
        const std::string* type = Find("TYPE");
        const std::string* uri = Find("URI");
        if (id == nullptr || type == nullptr || uri == nullptr) {
            Problem("a TEST without ID, TYPE or URI" + (id != nullptr ? " (" + *id + ")" : std::string()));
            return;
        }
        test.id = *id;
        test.type = *type;
        if (test.type != "valid" && test.type != "invalid" && test.type != "not-wf" && test.type != "error")
            Problem(test.id + ": unknown TYPE \"" + test.type + "\"");
        if (const std::string* value = Find("ENTITIES")) test.entities = *value;
        if (const std::string* value = Find("RECOMMENDATION")) test.recommendation = *value;
        if (const std::string* value = Find("VERSION")) test.version = *value;
        if (const std::string* value = Find("EDITION")) test.edition = *value;
        if (!IsRelativeReference(*uri)) Problem(test.id + ": URI \"" + *uri + "\" is not relative");
        // A plain join, possible because base ends in a slash: "sun/valid/" and "x.xml" give
        // "sun/valid/x.xml". Any ".." in the reference is left for the file system.
        test.uri = base + *uri;
        if (const std::string* value = Find("OUTPUT")) {
            if (!IsRelativeReference(*value))
                Problem(test.id + ": OUTPUT \"" + *value + "\" is not relative");
            test.output = base + *value;
        }
        _tests.push_back(std::move(test));
    }

    std::string _collection;
    std::string _index;
    std::string _rootBase;
    std::vector<TestCase>& _tests;
    std::vector<std::string>& _problems;
    std::string _element;
    std::vector<std::pair<std::string, std::string>> _attributes;
    std::vector<std::string> _bases;  // one per open element
};

// Most indexes are external parsed entities, several TEST elements side by
// side, not documents. Each is parsed as the content of a TESTCASES, which
// is what the master index makes of it; the wrapper takes the place of the
// text declaration on the first line, so error lines stay the file's.
void ReadIndex(const Collection& collection, const std::string& index, std::vector<TestCase>& tests,
               std::vector<std::string>& problems) {
    const std::string relative = std::string(collection.folder) + index;
    const std::optional<std::string> bytes = ReadBytes(kDataDir + relative);
    if (!bytes) {
        problems.push_back(relative + ": cannot be read");
        return;
    }
    std::string_view body(*bytes);
    // The byte order mark must go first, or the test for "<?xml" at the very start would miss the
    // declaration behind it. On a body shorter than 3 bytes substr gives what there is and nothing
    // is removed.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (body.substr(0, 5) == "<?xml") {
        const auto end = body.find("?>");
        if (end == std::string_view::npos) {
            problems.push_back(relative + ": unterminated text declaration");
            return;
        }
        // Skips the two characters of "?>" as well, but not the line break after them, so the line
        // count is unchanged.
        body.remove_prefix(end + 2);
    }
    const std::string wrapped = "<TESTCASES>" + std::string(body) + "</TESTCASES>";
    IndexSink sink(collection.name, relative, collection.folder, tests, problems);
    ParseError error;
    // Tests delivered before the error stay in the list; the recorded problem makes
    // IndexesHoldTheExpectedTests fail, so an index cut short does not pass unseen.
    if (!ParseMemory(wrapped.data(), wrapped.size(), sink, error))
        problems.push_back(relative + ":" + std::to_string(error.line) + ": " + error.message);
}

// None covers tests that have no output to check: unscored, not well-formed, or without OUTPUT.
// Refused means our parser gave no document to compare, Missing that the expected file was
// unreadable or had no end to its DOCTYPE.
enum class OutputState { None, Equal, Different, Refused, Missing };

struct Result {
    TestCase test;
    Reason reason = Reason::Scored;
    bool accepted = false;
    ParseError error;
    OutputState output = OutputState::None;
    std::string expectedOutput;
    std::string actualOutput;
};

// A parser that does not validate must accept "invalid" documents, which break only validity
// rules. "error" gives true as well, but Classify keeps those out of scoring, so the value is not
// used for them.
bool ExpectsAcceptance(const TestCase& test) {
    return test.type != "not-wf";
}

// A file in the second form opens with the notations as a DOCTYPE whose
// declarations are one a line and whose "]>" ends a line of its own; the
// document's form follows it.
std::optional<std::string> ExpectedCanonicalText(const std::string& file) {
    if (file.rfind("<!DOCTYPE", 0) != 0) return file;
    // Both line breaks are part of the search, so a "]>" inside a declaration's line is passed
    // over. The match is 4 characters long, and what follows it is returned.
    const auto end = file.find("\n]>\n");
    if (end == std::string::npos) return std::nullopt;
    return file.substr(end + 4);
}

Result Judge(const TestCase& test) {
    Result result;
    result.test = test;
    result.reason = Classify(test);
    if (!IsRun(result.reason)) return result;
    CanonicalXmlSink sink;
    // Unscored tests that are run stop after this parse: Print shows how many were accepted, but
    // no test fails over them.
    result.accepted = ParseFile(kDataDir + test.uri, sink, result.error);
    if (result.reason != Reason::Scored || !ExpectsAcceptance(test) || test.output.empty()) return result;
    // Checked before the texts are compared, since a refused parse can leave the sink with part of
    // a document.
    if (!result.accepted) {
        result.output = OutputState::Refused;
        return result;
    }
    const std::optional<std::string> file = ReadBytes(kDataDir + test.output);
    const std::optional<std::string> expected = file ? ExpectedCanonicalText(*file) : std::nullopt;
    if (!expected) {
        result.output = OutputState::Missing;
        return result;
    }
    result.expectedOutput = *expected;
    result.actualOutput = sink.Text();
    result.output =
        result.expectedOutput == result.actualOutput ? OutputState::Equal : OutputState::Different;
    return result;
}

struct SuiteRun {
    std::vector<Result> results;
    std::vector<std::string> problems;  // of the indexes themselves
};

// The static is filled on the first call, whichever test makes it, and later calls get the same
// object. So the tests may run in any order or alone, and no test case is judged twice.
const SuiteRun& Suite() {
    static const SuiteRun run = [] {
        SuiteRun suite;
        std::vector<TestCase> tests;
        for (const Collection& collection : kCollections) {
            for (const char* index : collection.indexes) ReadIndex(collection, index, tests, suite.problems);
        }
        std::set<std::string> ids;
        for (const TestCase& test : tests) {
            // insert gives false in second when the id is already there. The ids of all
            // collections share one set, and a repeated one is still judged and counted.
            if (!ids.insert(test.id).second) suite.problems.push_back("duplicate test id " + test.id);
            suite.results.push_back(Judge(test));
        }
        return suite;
    }();
    return run;
}

struct Figures {
    int scored = 0;
    int passed = 0;
    int outputs = 0;
    int outputsCompared = 0;
    int outputsEqual = 0;
    std::array<int, kReasonCount> byReason{};
    std::array<int, kReasonCount> acceptedByReason{};
};

Figures Count(std::string_view collection) {
    Figures figures;
    for (const Result& r : Suite().results) {
        if (!collection.empty() && r.test.collection != collection) continue;
        const auto reason = static_cast<std::size_t>(r.reason);
        ++figures.byReason[reason];
        if (r.accepted) ++figures.acceptedByReason[reason];
        // From here on just scored tests count, so scored equals byReason[0], while the two arrays
        // above cover unrun and unscored ones too.
        if (r.reason != Reason::Scored) continue;
        ++figures.scored;
        if (r.accepted == ExpectsAcceptance(r.test)) ++figures.passed;
        if (r.output == OutputState::None) continue;
        ++figures.outputs;
        // Refused and Missing raise outputs but not outputsCompared, so a gap between the two
        // figures shows outputs that did not reach a comparison.
        if (r.output == OutputState::Equal || r.output == OutputState::Different) ++figures.outputsCompared;
        if (r.output == OutputState::Equal) ++figures.outputsEqual;
    }
    return figures;
}

void Print(std::string_view label, const Figures& f) {
    std::cout << label << ": " << f.scored << " scored, " << f.passed << " passed; outputs " << f.outputs
              << ", compared " << f.outputsCompared << ", equal " << f.outputsEqual;
    for (std::size_t i = 1; i < kReasonCount; ++i) {
        if (f.byReason[i] == 0) continue;
        const auto reason = static_cast<Reason>(i);
        std::cout << "; " << ReasonName(reason) << " " << f.byReason[i];
        if (IsRun(reason)) std::cout << " (" << f.acceptedByReason[i] << " accepted)";
    }
    std::cout << '\n';
}

std::string Describe(const Result& r) {
    return r.test.id + " (" + r.test.uri + ")";
}

std::string ParserError(const ParseError& error) {
    std::string text = error.message.empty() ? std::string("no message") : error.message;
    if (error.line > 0) text += " at line " + std::to_string(error.line) + ":" + std::to_string(error.column);
    return text;
}

TEST(XmlConformance, IndexesHoldTheExpectedTests) {
    const SuiteRun& run = Suite();
    std::string problems;
    for (const std::string& problem : run.problems) problems += "\n  " + problem;
    EXPECT_TRUE(run.problems.empty()) << "the indexes were not read cleanly:" << problems;

    int valid = 0, invalid = 0, notWellFormed = 0;
    for (const Result& r : run.results) {
        if (r.reason != Reason::Scored) continue;
        if (r.test.type == "valid") ++valid;
        if (r.test.type == "invalid") ++invalid;
        if (r.test.type == "not-wf") ++notWellFormed;
    }
    const Figures all = Count("");
    for (const Collection& collection : kCollections) Print(collection.name, Count(collection.name));
    Print("all", all);

    // The three types add up to the scored total, 165 + 91 + 467 = 723, which leaves 149 of the
    // 872 to the other reasons. Exact figures make a lost index or a changed rule in Classify show
    // even if the remaining verdicts are right.
    EXPECT_EQ(run.results.size(), 872u);
    EXPECT_EQ(all.scored, 723);
    EXPECT_EQ(valid, 165);
    EXPECT_EQ(invalid, 91);
    EXPECT_EQ(notWellFormed, 467);
    EXPECT_EQ(all.outputs, 132);
}

class XmlConformanceCollection : public testing::TestWithParam<const char*> {};

TEST_P(XmlConformanceCollection, Verdicts) {
    std::string mismatches;
    int count = 0;
    for (const Result& r : Suite().results) {
        if (r.test.collection != GetParam() || r.reason != Reason::Scored) continue;
        const bool expected = ExpectsAcceptance(r.test);
        if (r.accepted == expected) continue;
        ++count;
        mismatches += "\n  " + Describe(r) + ", " + r.test.type + ": ";
        mismatches += expected ? "expected accepted, got refused: " + ParserError(r.error)
                               : std::string("expected refused, got accepted");
    }
    EXPECT_EQ(count, 0) << "tests with the wrong verdict:" << mismatches;
}

TEST_P(XmlConformanceCollection, Outputs) {
    std::string mismatches;
    int count = 0;
    for (const Result& r : Suite().results) {
        // No test for the reason is needed: Judge sets an output state other than None just for
        // scored tests.
        if (r.test.collection != GetParam() || r.output == OutputState::None ||
            r.output == OutputState::Equal)
            continue;
        ++count;
        mismatches += "\n  " + Describe(r) + ", output " + r.test.output + ": ";
        switch (r.output) {
        case OutputState::Refused:
            mismatches += "no output, the document was refused: " + ParserError(r.error);
            break;
        case OutputState::Missing: mismatches += "the output file cannot be read or is malformed"; break;
        default:
            mismatches += "\n    expected: " + r.expectedOutput;
            mismatches += "\n    got:      " + r.actualOutput;
        }
    }
    EXPECT_EQ(count, 0) << "tests whose canonical form differs:" << mismatches;
}

// These names must match kCollections. The function gives the test's name suffix, for which
// GoogleTest takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Collections, XmlConformanceCollection, testing::Values("xmltest", "sun", "oasis"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
