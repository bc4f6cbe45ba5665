/*
 * Checks that a result holds either a value or a failure text, using small inputs that reach both
 * outcomes.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Comparing with 0 also catches negative odd numbers, whose remainder is -1.
base::Result<int> half(int n) {
  if (n % 2 != 0) return base::fail("odd: " + std::to_string(n));
  return n / 2;
}

TEST(Result, CarriesEitherTheValueOrTheReason) {
  auto even = half(8);
  ASSERT_TRUE(even);
  EXPECT_EQ(*even, 4);
  EXPECT_EQ(even.value_or(-1), 4);

  // 7 leaves remainder 1, so the fallback -1 comes back.
  auto odd = half(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "odd: 7");
  EXPECT_EQ(odd.value_or(-1), -1);
}

TEST(Result, MovesAValueThatCannotBeCopiedOut) {
  base::Result<std::unique_ptr<int>> made = std::make_unique<int>(3);
  ASSERT_TRUE(made.has_value());
  // Without std::move this would need a copy, which unique_ptr forbids.
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 3);
}

TEST(Status, DefaultIsSuccessAndAFailureKeepsItsText) {
  base::Status ok;
  EXPECT_TRUE(ok);
  base::Status bad = base::fail("disk full");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "disk full");
}

}  // namespace
