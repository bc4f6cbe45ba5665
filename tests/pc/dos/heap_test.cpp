#include "pc/dos/heap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace pc {
namespace {

TEST(Heap, TakesWholeParagraphsFromTheBudget) {
  Heap heap(1000);  // 62 paragraphs and 8 bytes left over
  EXPECT_EQ(heap.budget(), 992u);
  const HeapBlock one = heap.allocate(1);
  EXPECT_EQ(one.size(), 1u);
  EXPECT_EQ(heap.total_free(), 976u);
  const HeapBlock seventeen = heap.allocate(17);
  EXPECT_EQ(heap.total_free(), 944u);
}

TEST(Heap, FailsWhenNoRunIsLargeEnoughAndShowsFragmentation) {
  Heap heap(4 * 4000 + 64);
  HeapBlock a = heap.allocate(4000);
  HeapBlock b = heap.allocate(4000);
  HeapBlock c = heap.allocate(4000);
  HeapBlock d = heap.allocate(4000);
  ASSERT_TRUE(a && b && c && d);
  EXPECT_FALSE(heap.allocate(4000));
  EXPECT_EQ(heap.largest_block(), 64u);
  b.release();
  d.release();
  // Two free runs of 4000 and one of 4064 (d and the tail coalesced), none of 8000.
  EXPECT_EQ(heap.total_free(), 4000u + 4000u + 64u);
  EXPECT_EQ(heap.largest_block(), 4064u);
  EXPECT_FALSE(heap.allocate(8000));
  c.release();  // b, c, d and the tail become one run
  EXPECT_EQ(heap.largest_block(), 3u * 4000u + 64u);
  EXPECT_TRUE(heap.allocate(8000));
}

TEST(Heap, FirstFitReusesTheLowestFreeRun) {
  Heap heap(10 * 1024);
  HeapBlock a = heap.allocate(1024);
  HeapBlock b = heap.allocate(1024);
  HeapBlock c = heap.allocate(1024);
  a.release();
  c.release();
  HeapBlock small = heap.allocate(512);  // lands where a was
  EXPECT_EQ(heap.largest_block(), 10u * 1024u - 2u * 1024u);
  EXPECT_EQ(heap.total_free(), 10u * 1024u - 1024u - 512u);
}

TEST(Heap, BlocksAreZeroedAndReturnOnceWhenMovedOrDestroyed) {
  Heap heap(4096);
  {
    HeapBlock block = heap.allocate(100);
    ASSERT_TRUE(block);
    const auto bytes = block.bytes();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
    HeapBlock moved = std::move(block);
    EXPECT_FALSE(block);  // NOLINT: checking the moved-from state is the point
    EXPECT_EQ(moved.size(), 100u);
    HeapBlock other = heap.allocate(16);
    other = std::move(moved);  // other's own 16 bytes go back first
    EXPECT_EQ(heap.total_free(), 4096u - 112u);
  }
  EXPECT_EQ(heap.total_free(), 4096u);
  EXPECT_EQ(heap.largest_block(), 4096u);
}

TEST(Heap, ZeroBytesAndMoreThanTheBudgetGiveEmptyBlocks) {
  Heap heap(4096);
  EXPECT_FALSE(heap.allocate(0));
  EXPECT_FALSE(heap.allocate(4097));
  EXPECT_FALSE(heap.allocate(static_cast<std::size_t>(-1)));
  EXPECT_EQ(heap.total_free(), 4096u);
}

}  // namespace
}  // namespace pc
