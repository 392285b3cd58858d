// Many threads write, save and read back documents of their own at the same
// time, half of them under a comma-decimal locale set for that thread only:
// every value must come back as written, and no "," may reach a file.
#include "HXMXmlChildIterator.h"
#include "HXMXmlDocReader.h"
#include "HXMXmlDocWriter.h"
#include "HXMXmlDocumentInfo.h"
#include "HXMXmlGeneratorA.h"
#include "HXMXmlRestoratorA.h"

#include "CommaDecimalLocale.h"
#include "TempXmlFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#  include <locale.h>
#endif

namespace {

constexpr int kThreads = 16;
constexpr int kDocumentsPerThread = 8;
constexpr int kValuesPerDocument = 40;  // below 50: see Expected::Value

#ifdef _WIN32
constexpr const char* kCommaLocale = "de-DE";
#else
constexpr const char* kCommaLocale = "de_DE.UTF-8";
#endif

// Puts a locale in force for the calling thread alone, for its lifetime.
// The process-wide setlocale would race with the other threads.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name) {
#ifdef _WIN32
        // Per-thread mode has to be on before the setlocale below, which would otherwise change
        // the locale of the whole process.
        _previousMode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
        const char* previous = std::setlocale(LC_ALL, nullptr);
        // Copied into a string, because a later setlocale call may overwrite the text it returned.
        _previousName = previous != nullptr ? previous : "C";
        _active = std::setlocale(LC_ALL, name) != nullptr;
#else
        _locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
        if (_locale != static_cast<locale_t>(nullptr)) {
            _previous = uselocale(_locale);
            _active = true;
        }
#endif
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;
    ~ThreadLocale() {
#ifdef _WIN32
        // Done while the thread is still in per-thread mode; after the mode is put back, setlocale
        // could reach the other threads.
        std::setlocale(LC_ALL, _previousName.c_str());
        _configthreadlocale(_previousMode);
#else
        // The thread leaves the locale before it is freed, as freeing one in use is undefined. The
        // object must be destroyed on the thread that made it, since uselocale acts on the calling
        // thread.
        if (_active) uselocale(_previous);
        if (_locale != static_cast<locale_t>(nullptr)) freelocale(_locale);
#endif
    }
    bool Active() const noexcept {
        return _active;
    }

private:
    bool _active = false;
#ifdef _WIN32
    int _previousMode = 0;
    std::string _previousName;
#else
    locale_t _locale = static_cast<locale_t>(nullptr);
    locale_t _previous = static_cast<locale_t>(nullptr);
#endif
};

// The values of one document, all derived from its thread and number so
// that a value that strays into another thread's document is caught.
struct Expected {
    int thread;
    int document;
    // Unique while a thread has at most 1000 documents: thread 3, document 7 gives 3007. The
    // largest, 15007, makes the scale 15007.5, which just fits the six significant digits of "%g".
    int Id() const { return thread * 1000 + document; }
    // Values with a short, exact decimal form: "%g" writes them in full.
    double Scale() const { return Id() + 0.5; }
    // Put together from integers, so the expected text has a point whatever locale the thread runs
    // under; formatting the double here could pick up the comma.
    std::string ScaleText() const { return std::to_string(Id()) + ".5"; }
    // Often has no short decimal form: thread 2, document 0 gives 0.1 * 3, which a double holds as
    // 0.30000000000000004. Six digits would lose the end of it, hence AsExactString in the
    // generator, and the restorator compares with ==.
    double Exact() const { return 0.1 * (thread + 1) + document; }
    // Leaves 50 numbers to each document: for thread 2, document 3 holds 2150.5 to 2189.5 and
    // document 4 starts at 2200.5, so with i below 50 no two documents share a value.
    double Value(int i) const { return thread * 1000 + document * 50 + i + 0.5; }
    // The highest is 15 * 10 + 7 = 157, within a colour channel's 255. More than 10 documents per
    // thread would make two threads share a red.
    unsigned int Red() const { return static_cast<unsigned int>(thread * 10 + document); }
    std::string Name() const { return "part-" + std::to_string(thread) + "-" + std::to_string(document); }
};

class MeasurementGenerator : public HXMXmlGeneratorA {
public:
    explicit MeasurementGenerator(const Expected& expected) : _expected(expected) {}

    QELUnicodeString GetElementName() override { return "Measurements"; }
    KOVAResult GenerateElement(QELIDOMElement_var& element) override {
        KOVAResult result = KOVA_S_OK;
        result &= AddNodeAttribute(element, "id", AsString(_expected.Id()));
        result &= AddNodeAttribute(element, "scale", AsString(_expected.Scale()));
        result &= AddNodeAttribute(element, "exact", AsExactString(_expected.Exact()));
        result &= AddNodeAttribute(element, "visible", AsString(_expected.thread % 3 == 0));
        result &= AddNodeAttribute(element, "colour", ColorAsString(_expected.Red(), 0, 255, 16));
        QELIDOMElement_var value;
        result &= AddValueNode(element, "Name", _expected.Name().c_str(), value);
        for (int i = 0; i < kValuesPerDocument; ++i) {
            result &= AddNode(element, "Value", value);
            result &= AddNodeAttribute(value, "v", AsString(_expected.Value(i)));
            QELIDOMElement_var count;
            result &= AddValueNode(value, "Count", AsString(i), count);
        }
        return result;
    }

private:
    Expected _expected;
};

class MeasurementRestorator : public HXMXmlRestoratorA {
public:
    explicit MeasurementRestorator(const Expected& expected, std::vector<std::string>& failures)
        : _expected(expected), _failures(failures) {}

    QELUnicodeString GetElementName() override { return "Measurements"; }
    KOVAResult RestoreElement(QELIDOMElement_var& element) override {
        // The variables start with values that no document expects, where the type allows it, so a
        // getter that reports success without writing is caught.
        int id = -1;
        Check(GetNodeAttribute(element, "id", id) && id == _expected.Id(), "id");
        double scale = 0.0;
        Check(GetNodeAttribute(element, "scale", scale) && scale == _expected.Scale(), "scale");
        // The same attribute is read as text too: a number written and read back with the same
        // wrong decimal point would pass as a double, but not here.
        QELUnicodeString scaleText;
        Check(GetNodeAttribute(element, "scale", scaleText) && scaleText.Str() == _expected.ScaleText(),
              "scale text");
        float scaleFloat = 0.0f;
        Check(GetNodeAttribute(element, "scale", scaleFloat) &&
                  scaleFloat == static_cast<float>(_expected.Scale()),
              "scale as float");
        double exact = 0.0;
        Check(GetNodeAttribute(element, "exact", exact) && exact == _expected.Exact(), "exact");
        bool visible = false;
        Check(GetNodeAttribute(element, "visible", visible) && visible == (_expected.thread % 3 == 0),
              "visible");
        QELUnicodeString colourText;
        int colour[4] = {-1, -1, -1, -1};
        Check(GetNodeAttribute(element, "colour", colourText) &&
                  ColorFromString(colourText, colour[0], colour[1], colour[2], colour[3]).IsSuccess() &&
                  colour[0] == static_cast<int>(_expected.Red()) && colour[1] == 0 && colour[2] == 255 &&
                  colour[3] == 16,
              "colour");
        QELIDOMElement_var nameElement;
        QELUnicodeString name;
        Check(GetNode(element, "Name", nameElement) && GetValueNode(nameElement, name) &&
                  name.Str() == _expected.Name(),
              "name");

        // Doubles as the index of the value expected next, so a missing, repeated or reordered
        // Value shows as well as a changed one.
        int seen = 0;
        HXMXmlChildIterator values(element, "Value");
        while (values.Next()) {
            QELIDOMElement_var value = values.Current();
            double v = 0.0;
            Check(GetNodeAttribute(value, "v", v) && v == _expected.Value(seen), "value");
            QELIDOMElement_var countElement;
            int count = -1;
            Check(GetNode(value, "Count", countElement) && GetValueNode(countElement, count) && count == seen,
                  "count");
            ++seen;
        }
        // The loop checks just the elements it finds; without this count, a document with too few
        // or none would pass.
        Check(seen == kValuesPerDocument, "number of values");
        // Mismatches go to the failure list, not into the result, so "reading failed" in
        // WriteAndReadBack stays for the reader's own errors.
        return KOVA_S_OK;
    }

private:
    void Check(bool ok, const char* what) {
        if (!ok) {
            _failures.push_back("thread " + std::to_string(_expected.thread) + " document " +
                                std::to_string(_expected.document) + ": " + what);
        }
    }

    Expected _expected;
    std::vector<std::string>& _failures;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAndReadBack(int thread, std::vector<std::string>& failures) {
    for (int document = 0; document < kDocumentsPerThread; ++document) {
        const Expected expected{thread, document};
        const auto fail = [&](const std::string& what) {
            failures.push_back("thread " + std::to_string(thread) + " document " + std::to_string(document) +
                               ": " + what);
        };
        // The braces keep this a variable; with "std::string()" it would declare a function.
        TempXmlFile file(std::string{});

        HXMXmlDocWriter writer;
        EXPECT_TRUE(writer.SetDocumentInfo(HXMXmlDocumentInfo::BuildXMLTestInfoFromString("Concurrency"))
                        .IsSuccess());
        MeasurementGenerator generator(expected);
        // The || stops at the first failure, so nothing is saved after a failed step. That
        // document is given up and the thread goes on with its next one.
        if (!writer.Initialize("Document", true).IsSuccess() || !writer.Generate(generator).IsSuccess() ||
            !writer.Save(file.Path().c_str()).IsSuccess()) {
            fail("writing failed");
            continue;
        }
        // The search covers the whole file, so no name or info text used here may contain a comma
        // of its own.
        if (ReadFile(file.Path()).find(',') != std::string::npos) fail("a comma reached the file");

        HXMXmlDocReader reader;
        MeasurementRestorator restorator(expected, failures);
        if (!reader.Initialize(file.Path().c_str()).IsSuccess() || !reader.Restore(restorator).IsSuccess()) {
            fail("reading failed");
        }
    }
}

TEST(Concurrency, ThreadsWriteAndReadTheirOwnDocumentsUnderTheirOwnLocales) {
#ifdef _WIN32
    {
        // msvcrt.dll, which MinGW-w64 links, cannot give a thread a locale of
        // its own: there is nothing to test there.
        const int previous = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
        if (previous == -1) GTEST_SKIP() << "this C runtime has no per-thread locales";
        _configthreadlocale(previous);
    }
#endif
    {
        const ThreadLocale probe(kCommaLocale);
        if (!probe.Active()) {
            // Where the environment variable CI is set, a missing locale is a failure, so the test
            // cannot drop out unnoticed there; elsewhere it is skipped.
            if (std::getenv("CI") != nullptr) FAIL() << kCommaLocaleMissing;
            GTEST_SKIP() << kCommaLocaleMissing;
        }
    }

    // Sized before any thread starts and not resized afterwards, so each thread can hold a
    // reference to its own entry and write to it without a lock.
    std::vector<std::vector<std::string>> failures(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures, &ready] {
            // Odd threads take the comma locale, 8 of the 16; the others get "C" explicitly and do
            // not rely on what the process has.
            const bool comma = t % 2 == 1;
            const ThreadLocale locale(comma ? kCommaLocale : "C");
            if (comma && (!locale.Active() || std::strcmp(std::localeconv()->decimal_point, ",") != 0)) {
                failures[t].push_back("the comma locale did not take effect");
            }
            // Start together, so that the documents are really in flight at once.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            WriteAndReadBack(t, failures[t]);
            // Checked again after the work: code that switched the locale to write a point, and
            // did not switch back, would leave the thread changed.
            if (comma && std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
                failures[t].push_back("the library left the thread without its own locale");
            }
        });
    }
    // Must come before the lists are read, and before ready and failures go out of scope, since
    // the threads hold references to both.
    for (std::thread& thread : threads) thread.join();

    // The process-wide locale was never touched.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    for (int t = 0; t < kThreads; ++t) {
        for (const std::string& failure : failures[t]) ADD_FAILURE() << failure;
    }
}

}  // namespace
