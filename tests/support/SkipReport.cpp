// Linked into every test program: a test that skips leaves its reason (the
// message of GTEST_SKIP()) in a file of its own in the folder that
// KOVA_SKIPPED_DIR names, so that ctest's summary can say why it skipped
// (cmake/ReportSkippedTests.cmake reads them). Without the variable, as
// when a test program runs by hand, nothing is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

class SkipReport : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const ::testing::TestResult* result = test.result();
        const char* folder = std::getenv("KOVA_SKIPPED_DIR");
        if (result == nullptr || !result->Skipped() || folder == nullptr || *folder == '\0') return;
        std::string reason;
        for (int i = 0; i < result->total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result->GetTestPartResult(i);
            if (!part.skipped()) continue;
            if (!reason.empty()) reason += ' ';
            reason += part.message();
        }
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        std::string file = name;
        // A parameterized test's name holds '/'.
        for (char& c : file) {
            if (c == '/') c = '_';
        }
        std::ofstream(std::string(folder) + "/" + file + ".txt") << name << '\n' << reason << '\n';
    }
};

// Before main: gtest_main's InitGoogleTest keeps the listeners it finds.
const bool registered = [] {
    // The list of listeners owns what it is given.
    ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<SkipReport>().release());
    return true;
}();

}  // namespace
