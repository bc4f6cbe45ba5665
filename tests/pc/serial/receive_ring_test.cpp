/*
 * Checks a receive ring at its limits: a full ring refuses a byte without losing those that wait,
 * and positions pass the end of the storage with the order kept.
 */
#include "pc/serial/receive_ring.hpp"

#include <gtest/gtest.h>

namespace pc {
namespace {

// 2048 bytes of storage: at most 2047 wait.
using Ring2048 = ReceiveRing<2048>;

TEST(ReceiveRing, DropsTheByteThatFindsItFullAndStoresAgainAfterOneIsTaken) {
  Ring2048 ring;
  for (int i = 0; i < 2047; ++i) ASSERT_TRUE(ring.store(static_cast<std::uint8_t>(i))) << i;
  EXPECT_EQ(ring.unread_count(), 2047);
  const std::uint16_t head = ring.head();

  EXPECT_FALSE(ring.store(0xEE));
  EXPECT_EQ(ring.head(), head);
  EXPECT_EQ(ring.unread_count(), 2047);

  EXPECT_EQ(ring.take(), 0);
  EXPECT_TRUE(ring.store(0xAB));
  EXPECT_EQ(ring.unread_count(), 2047);
  // Everything comes out in order, the dropped byte nowhere, the late one last.
  for (int i = 1; i < 2047; ++i) ASSERT_EQ(ring.take(), static_cast<std::uint8_t>(i)) << i;
  EXPECT_EQ(ring.take(), 0xAB);
  EXPECT_FALSE(ring.has_unread());
}

TEST(ReceiveRing, HeadAndTailWrapFromTheLastByteToTheFirst) {
  Ring2048 ring;
  // Each byte is taken at once, so the ring never fills while both positions move on 2040 places.
  for (int i = 0; i < 2040; ++i) {
    static_cast<void>(ring.store(0));
    ring.take();
  }
  ASSERT_EQ(ring.head(), 2040);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ring.store(static_cast<std::uint8_t>(100 + i)));
  // 2040 + 20 = 2060, less 2048 is 12: eight bytes fill the end of the storage, twelve its start.
  EXPECT_EQ(ring.head(), 12);
  EXPECT_EQ(ring.unread_count(), 20);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(ring.take(), 100 + i) << i;
  EXPECT_EQ(ring.tail(), 12);
  EXPECT_FALSE(ring.has_unread());
}

}  // namespace
}  // namespace pc
