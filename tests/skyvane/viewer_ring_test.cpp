/*
 * Checks the byte ring at its two edges, full and wrapping. Positions run from 0 to 2047, yet it
 * holds at most 2047 unread bytes.
 */
#include "skyvane/viewer_ring.hpp"

#include <gtest/gtest.h>

namespace skyvane {
namespace {

TEST(ViewerRing, DropsTheByteThatFindsItFullAndStoresAgainAfterOneIsTaken) {
  ViewerRing ring;
  for (int i = 0; i < 2047; ++i) ASSERT_TRUE(ring.Store(static_cast<std::uint8_t>(i))) << i;
  EXPECT_EQ(ring.UnreadCount(), 2047);
  const std::uint16_t head = ring.Head();

  // A refused byte must leave Head and the count alone, or it would damage the unread data.
  EXPECT_FALSE(ring.Store(0xEE));
  EXPECT_EQ(ring.Head(), head);
  EXPECT_EQ(ring.UnreadCount(), 2047);

  EXPECT_EQ(ring.Take(), 0);
  EXPECT_TRUE(ring.Store(0xAB));
  EXPECT_EQ(ring.UnreadCount(), 2047);
  // Everything comes out in order, the dropped byte nowhere, the late one last.
  for (int i = 1; i < 2047; ++i) ASSERT_EQ(ring.Take(), static_cast<std::uint8_t>(i)) << i;
  EXPECT_EQ(ring.Take(), 0xAB);
  EXPECT_FALSE(ring.HasUnread());
}

TEST(ViewerRing, HeadAndTailWrapFromTheLastByteToTheFirst) {
  ViewerRing ring;
  // Moves Head and Tail to 2040 with nothing unread; 20 more bytes then carry Head to 2040 + 20 -
  // 2048 = 12.
  for (int i = 0; i < 2040; ++i) {
    ring.Store(0);
    ring.Take();
  }
  ASSERT_EQ(ring.Head(), 2040);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ring.Store(static_cast<std::uint8_t>(100 + i)));
  EXPECT_EQ(ring.Head(), 12);
  EXPECT_EQ(ring.UnreadCount(), 20);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(ring.Take(), 100 + i) << i;
  EXPECT_EQ(ring.Tail(), 12);
  EXPECT_FALSE(ring.HasUnread());
}

}  // namespace
}  // namespace skyvane
