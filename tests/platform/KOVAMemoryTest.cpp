// What a thread keeps of the documents it frees: never more than its limit,
// nothing at 0, nothing once given back, and nothing once the thread ends.
// Each case runs on a thread of its own, which starts with nothing kept and
// the default limit.
#include "KOVAMemory.h"
#include "Pages.h"

#include "ParsedXml.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// About 5 MB of XML, whose document takes chunks of every size up to the
// largest, about 17 MiB in all.
const std::string& LargeXml() {
    static const std::string xml = [] {
        std::string text = "<Assembly>\n";
        for (int i = 0; i < 40000; ++i) {
            const std::string n = std::to_string(i);
            text += "  <Part id=\"" + n + "\" name=\"part" + n + "\" mass=\"" + n + ".25\">\n    <Count>" +
                    n + "</Count>\n    <Label>Label-" + n + "</Label>\n  </Part>\n";
        }
        return text + "</Assembly>\n";
    }();
    return xml;
}

// Parses LargeXml() and frees the document on the calling thread.
void ReadAndFree() {
    ParsedXml parsed(LargeXml().c_str());
    ASSERT_NE(parsed.Root(), nullptr);
}

template <typename Body>
void OnThreadOfItsOwn(Body body) {
    std::thread(body).join();
}

TEST(KOVAMemory, AThreadKeepsAtMostItsLimit) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::size_t atLeast;  // what keeping must not fall below
    };
    const Case cases[] = {
        {"nothing", 0, 0},
        {"less than the first chunk", 8 * 1024, 0},
        {"one megabyte", kMiB, kMiB / 2},
        {"between the largest chunks", 5 * kMiB + 4096, 3 * kMiB},
        {"beyond the warm part", 12 * kMiB, 8 * kMiB},
        {"the default, more than the document", KOVAMemory::kDefaultKeptBytes, 12 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnThreadOfItsOwn([&c] {
            EXPECT_EQ(KOVAMemory::GetKeptLimit(), KOVAMemory::kDefaultKeptBytes);
            EXPECT_EQ(KOVAMemory::GetKeptBytes(), 0u);
            KOVAMemory::SetKeptLimit(c.limit);
            EXPECT_EQ(KOVAMemory::GetKeptLimit(), c.limit);
            ReadAndFree();
            const std::size_t kept = KOVAMemory::GetKeptBytes();
            EXPECT_LE(kept, c.limit);
            EXPECT_GE(kept, c.atLeast);
            // A second document reuses what the first left and leaves the
            // same bound.
            ReadAndFree();
            EXPECT_LE(KOVAMemory::GetKeptBytes(), c.limit);
            if (c.limit == 0) {
                bool reused = true;
                char* pages = qel_detail::TakePages(qel_detail::kFirstChunk, reused);
                EXPECT_FALSE(reused);
                qel_detail::GivePages(pages, qel_detail::kFirstChunk);
                EXPECT_EQ(KOVAMemory::GetKeptBytes(), 0u);
            }
        });
    }
}

TEST(KOVAMemory, LoweringTheLimitAndGivingBackTakeEffectAtOnce) {
    OnThreadOfItsOwn([] {
        ReadAndFree();
        const std::size_t kept = KOVAMemory::GetKeptBytes();
        const std::size_t allThreads = qel_detail::KeptPagesOfAllThreads();
        ASSERT_GT(kept, 2 * kMiB);

        KOVAMemory::SetKeptLimit(2 * kMiB);
        const std::size_t trimmed = KOVAMemory::GetKeptBytes();
        EXPECT_LE(trimmed, 2 * kMiB);
        EXPECT_GT(trimmed, 0u);
        EXPECT_EQ(qel_detail::KeptPagesOfAllThreads(), allThreads - (kept - trimmed));

        KOVAMemory::GiveBackKept();
        EXPECT_EQ(KOVAMemory::GetKeptBytes(), 0u);
        EXPECT_EQ(qel_detail::KeptPagesOfAllThreads(), allThreads - kept);
        // The limit stays: the next document is kept again, within it.
        EXPECT_EQ(KOVAMemory::GetKeptLimit(), 2 * kMiB);
        ReadAndFree();
        EXPECT_GT(KOVAMemory::GetKeptBytes(), 0u);
        EXPECT_LE(KOVAMemory::GetKeptBytes(), 2 * kMiB);
    });
}

// A thread's limit is its own.
TEST(KOVAMemory, TheLimitConcernsTheCallingThreadOnly) {
    OnThreadOfItsOwn([] {
        KOVAMemory::SetKeptLimit(0);
        OnThreadOfItsOwn([] {
            EXPECT_EQ(KOVAMemory::GetKeptLimit(), KOVAMemory::kDefaultKeptBytes);
            ReadAndFree();
            EXPECT_GT(KOVAMemory::GetKeptBytes(), 0u);
        });
        EXPECT_EQ(KOVAMemory::GetKeptLimit(), 0u);
    });
}

// A document that a thread_local object holds, freed as the thread ends.
struct HeldDocument {
    std::unique_ptr<ParsedXml> parsed;
};
thread_local HeldDocument tHeld;

// Whether the thread built the document or only dropped its last
// reference, what it kept goes back when it ends; a document freed while
// it ends, after its memory went back, is not kept.
TEST(KOVAMemory, AThreadThatEndsKeepsNothing) {
    const std::size_t before = qel_detail::KeptPagesOfAllThreads();
    OnThreadOfItsOwn([] {
        ReadAndFree();
        EXPECT_GT(KOVAMemory::GetKeptBytes(), 0u);
    });
    EXPECT_EQ(qel_detail::KeptPagesOfAllThreads(), before);

    // The parse leaves this thread some memory of its own.
    auto parsed = std::make_unique<ParsedXml>(LargeXml().c_str());
    ASSERT_NE(parsed->Root(), nullptr);
    const std::size_t afterParse = qel_detail::KeptPagesOfAllThreads();
    OnThreadOfItsOwn([&parsed] {
        parsed.reset();
        EXPECT_GT(KOVAMemory::GetKeptBytes(), 0u);
    });
    EXPECT_EQ(qel_detail::KeptPagesOfAllThreads(), afterParse);

    OnThreadOfItsOwn([] {
        // Made before the thread first asks for memory, so that where the
        // runtime runs thread_local destructors in reverse order of making
        // its destructor runs after the thread's memory went back.
        tHeld.parsed.reset();
        tHeld.parsed = std::make_unique<ParsedXml>(LargeXml().c_str());
        EXPECT_NE(tHeld.parsed->Root(), nullptr);
    });
    EXPECT_EQ(qel_detail::KeptPagesOfAllThreads(), afterParse);
}

}  // namespace
