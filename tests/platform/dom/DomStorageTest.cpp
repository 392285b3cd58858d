#include "DomStorage.h"
#include "DomFixture.h"
#include "DomNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel_detail::Arena;

constexpr std::size_t kLarge = 256 * 1024;

// A chunk of its own: a request far larger than the arena's first chunk.
char* LargeBlock(Arena& arena) {
    return static_cast<char*>(arena.Allocate(kLarge, 8));
}

TEST(ArenaChunks, ANextArenaOnTheThreadTakesTheChunksTheLastOneFreed) {
    char* first = nullptr;
    {
        Arena arena(nullptr);
        first = LargeBlock(arena);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0x5A, kLarge);
    }
    Arena arena(nullptr);
    char* second = LargeBlock(arena);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, first);
    // Not fresh pages, which the system would have zeroed (the same
    // addresses may well come back from it too).
    EXPECT_NE(second[kLarge - 1], 0);
    // Reused whole: the arena may write all of it.
    std::memset(second, 0, kLarge);
}

TEST(ArenaChunks, TablesStartZeroedEvenWhenChunksOfTheirSizeWereFreed) {
    {
        Arena arena(nullptr);
        char* block = LargeBlock(arena);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xFF, kLarge);
    }
    Arena arena(nullptr);
    const std::size_t size = kLarge + 4096;
    auto* table = static_cast<const unsigned char*>(arena.AllocateTable(size));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(std::all_of(table, table + size, [](unsigned char b) { return b == 0; }));
    arena.ReleaseTable(const_cast<unsigned char*>(table), size);
}

TEST(ArenaChunks, ARefusedRequestIsNotAnsweredFromTheKeptChunks) {
    {
        Arena arena(nullptr);
        ASSERT_NE(LargeBlock(arena), nullptr);
    }
    Arena arena(nullptr);
    qel_detail::FailChunkRequestsFrom(1);
    EXPECT_EQ(LargeBlock(arena), nullptr);
    EXPECT_TRUE(arena.RanOutOfMemory());
    qel_detail::FailChunkRequestsFrom(0);
}

using ArenaChunksDom = DomFixture;

// At namespace scope, so that each thread constructs its own at first use.
thread_local QELIDOMDocument_var heldUntilThreadEnd;

// A document that a thread's own storage holds outlives what the thread
// keeps of freed chunks: its memory must still go back once, safely.
TEST_F(ArenaChunksDom, DocumentsFreedAsTheirThreadEndsAndOnOtherThreads) {
    QELIDOMDocument_var handedOver;
    std::string xml = "<r>";
    for (int i = 0; i < 20000; ++i) xml += "<p a=\"" + std::to_string(i) + "\"/>";
    xml += "</r>";
    std::thread worker([&] {
        QELIDOMDocument_var parsed;
        ASSERT_EQ(_builder->parseMemory(xml.data(), xml.size(), heldUntilThreadEnd), QEL_OK);
        ASSERT_EQ(_builder->parseMemory(xml.data(), xml.size(), parsed), QEL_OK);
        // Freed here: its chunks are kept for this thread's next document.
        parsed = QELIDOMDocument_var();
        ASSERT_EQ(_builder->parseMemory(xml.data(), xml.size(), handedOver), QEL_OK);
    });
    worker.join();
    // Parsed on the worker, which has ended; freed and reused on this thread.
    ASSERT_NE(handedOver, nullptr);
    ASSERT_NE(Root(handedOver), nullptr);
    handedOver = QELIDOMDocument_var();
    QELIDOMDocument_var again;
    ASSERT_EQ(_builder->parseMemory(xml.data(), xml.size(), again), QEL_OK);
    QELIDOMNodeList_var parts;
    ASSERT_EQ(Root(again)->getChildNodes(parts), QEL_OK);
    unsigned count = 0;
    parts->getLength(count);
    EXPECT_EQ(count, 20000u);
    QELIDOMNode_var last;
    ASSERT_EQ(Root(again)->getLastChild(last), QEL_OK);
    ASSERT_NE(last, nullptr);
    QELIDOMNamedNodeMap_var attributes;
    ASSERT_EQ(last->getAttributes(attributes), QEL_OK);
    QELIDOMNode_var a;
    ASSERT_EQ(attributes->item(0, a), QEL_OK);
    QELUnicodeString value;
    a->getNodeValue(value);
    EXPECT_EQ(value.Str(), "19999");
}

using NameTableDom = DomFixture;

// Enough distinct names that the name table grows well past the size from
// which a parse writes its slots around the caches, and each name met
// twice, far apart: the second meeting must find the atom of the first,
// during the parse and, after it, from another thread.
TEST_F(NameTableDom, ManyDistinctNamesEachMetTwiceShareOneAtom) {
    constexpr unsigned kNames = 300000;
    std::string xml = "<r>";
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned i = 0; i < kNames; ++i) xml += "<n" + std::to_string(i) + "/>";
    }
    xml += "</r>";
    QELIDOMDocument_var document = Parse(xml);
    ASSERT_NE(document, nullptr);
    QELIDOMNodeList_var children;
    ASSERT_EQ(Root(document)->getChildNodes(children), QEL_OK);
    unsigned count = 0;
    children->getLength(count);
    ASSERT_EQ(count, 2 * kNames);
    std::vector<const qel_detail::Atom*> names(kNames);
    for (unsigned i = 0; i < kNames; ++i) {
        QELIDOMNode_var first, second;
        ASSERT_EQ(children->item(i, first), QEL_OK);
        ASSERT_EQ(children->item(i + kNames, second), QEL_OK);
        names[i] = static_cast<const qel_detail::DomElement*>(first.Get())->Name();
        ASSERT_EQ(static_cast<const qel_detail::DomElement*>(second.Get())->Name(), names[i]) << i;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "two names share an atom";
    const auto& parsed = *static_cast<const qel_detail::DomDocument*>(document.Get());
    std::thread reader([&] {
        for (unsigned i = 0; i < kNames; i += 7) {
            const qel_detail::Atom* atom = parsed.FindAtom("n" + std::to_string(i));
            ASSERT_NE(atom, nullptr) << i;
            EXPECT_EQ(atom->View(), "n" + std::to_string(i));
        }
    });
    reader.join();
}

}  // namespace
