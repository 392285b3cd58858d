// The small blocks under ResizeBlock, and the standard containers over them.
#include "SmallBlocks.h"
#include "CountedAllocator.h"
#include "Pages.h"
#include "QELIDOMImplementation.h"
#include "QELIXMLDOMDocumentBuilder.h"
#include "QELXMLDOMService.h"

#include "FailingChunks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel_detail::FreeBlock;
using qel_detail::kSmallBlocksBelow;
using qel_detail::ResizeBlock;
using qel_detail::SmallBlockPagesHeld;
using qel_detail::SmallBlocksHeld;

void Fill(void* block, std::size_t size, unsigned seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const void* block, std::size_t size, unsigned seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>(seed + i * 7)) return false;
    }
    return true;
}

// Grown and shrunk across every class and across the edge to pages, a
// block keeps its content; once the thread holds none, its pages are gone.
TEST(SmallBlocks, ResizingKeepsTheContentAcrossClassesAndIntoPages) {
    ASSERT_EQ(SmallBlocksHeld(), 0u);
    const std::size_t sizes[] = {
        1, 15, 16, 17, 100, 255, 256, 600, kSmallBlocksBelow - 1, kSmallBlocksBelow, 5000, 70000, 900, 40, 3};
    void* block = nullptr;
    std::size_t size = 0;
    // Another block alive all along keeps the pages, so the reuse shows.
    void* other = ResizeBlock(nullptr, 0, 48);
    ASSERT_NE(other, nullptr);
    Fill(other, 48, 99);
    for (const std::size_t next : sizes) {
        SCOPED_TRACE(next);
        void* resized = ResizeBlock(block, size, next);
        ASSERT_NE(resized, nullptr);
        const std::size_t kept = size < next ? size : next;
        EXPECT_TRUE(Holds(resized, kept, static_cast<unsigned>(size)));
        Fill(resized, next, static_cast<unsigned>(next));
        block = resized;
        size = next;
    }
    EXPECT_TRUE(Holds(other, 48, 99));
    FreeBlock(block, size);
    EXPECT_EQ(SmallBlocksHeld(), 1u);
    EXPECT_NE(SmallBlockPagesHeld(), 0u);
    // A freed block of a class is the next one given of that class.
    void* again = ResizeBlock(nullptr, 0, 40);
    void* same = ResizeBlock(nullptr, 0, 40);
    FreeBlock(same, 40);
    EXPECT_EQ(ResizeBlock(nullptr, 0, 33), same);
    FreeBlock(same, 33);
    FreeBlock(again, 40);
    FreeBlock(other, 48);
    EXPECT_EQ(SmallBlocksHeld(), 0u);
    EXPECT_EQ(SmallBlockPagesHeld(), 0u);
}

// Each thread carves its own blocks.
TEST(SmallBlocks, ThreadsHoldTheirOwn) {
    void* mine = ResizeBlock(nullptr, 0, 64);
    ASSERT_NE(mine, nullptr);
    std::size_t heldThere = 1;
    std::thread([&] {
        std::vector<void*> blocks;
        blocks.reserve(1000);
        for (int i = 0; i < 1000; ++i) blocks.push_back(ResizeBlock(nullptr, 0, 8 + i % 500));
        for (std::size_t i = 0; i < blocks.size(); ++i) FreeBlock(blocks[i], 8 + i % 500);
        heldThere = SmallBlocksHeld() + SmallBlockPagesHeld();
    }).join();
    EXPECT_EQ(heldThere, 0u);
    EXPECT_EQ(SmallBlocksHeld(), 1u);
    FreeBlock(mine, 64);
    EXPECT_EQ(SmallBlocksHeld(), 0u);
}

// What a caller holds may go on another thread: a builder, an
// implementation and a parsed document made on one thread are released on
// another (the blocks of a thread's are its own; a debug build asserts it).
TEST(SmallBlocks, CountedObjectsMayBeReleasedOnAnotherThread) {
    QELIXMLDOMDocumentBuilder_var builder;
    QELIDOMImplementation_var implementation;
    QELIDOMDocument_var document;
    std::thread([&] {
        ASSERT_EQ(CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder), QEL_OK);
        ASSERT_EQ(builder->getDOMImplementation(implementation), QEL_OK);
        const std::string xml = "<r a=\"1\"><b>text</b></r>";
        ASSERT_EQ(builder->parseMemory(xml.data(), xml.size(), document), QEL_OK);
        EXPECT_EQ(SmallBlocksHeld(), 0u);
    }).join();
    ASSERT_NE(document, nullptr);
    document = QELIDOMDocument_var();
    implementation = QELIDOMImplementation_var();
    builder = QELIXMLDOMDocumentBuilder_var();
    EXPECT_EQ(SmallBlocksHeld(), 0u);
}

// A refused request is std::bad_alloc to a container, which stays as it
// was; the next request goes through again.
TEST(CountedAllocator, ARefusedRequestThrowsAndLeavesTheContainerWhole) {
    qel_detail::CountedVector<int> numbers{1, 2, 3};
    qel_detail::CountedString text("short");
    bool threw = false;
    {
        FailingChunks failing(1);
        try {
            numbers.reserve(10000);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        EXPECT_TRUE(threw);
        threw = false;
        try {
            text.append(3000, 'x');
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        EXPECT_TRUE(threw);
    }
    EXPECT_EQ(numbers, (qel_detail::CountedVector<int>{1, 2, 3}));
    EXPECT_EQ(text, "short");
    text.append(3000, 'x');
    EXPECT_EQ(text.size(), 3005u);
    qel_detail::CountedNameMap<int> map;
    map[qel_detail::CountedString(40, 'k')] = 7;
    EXPECT_EQ(map.at(qel_detail::CountedString(40, 'k')), 7);
}

}  // namespace
