/*
 * Checks that a local path becomes an upper-case name of at most eight characters and a
 * three-character extension, split at the last dot.
 */
#include "kestra/transfer/send_as_name.hpp"

#include <gtest/gtest.h>

#include "tnc/transfer/received_name.hpp"

namespace {

// Every name offered is one a receiving station stores unchanged.
TEST(SendAsName, OffersAnEightPlusThreeNameTheReceiverStoresAsItIs) {
  struct Case {
    const char* local;
    const char* offered;
  };
  const Case cases[] = {
      {"sat.pic", "SAT.PIC"},
      {"verylongpict", "VERYLONG"},
      {"/home/op/pictures/verylongpicture.jpeg", "VERYLONG.JPE"},
      {"D:\\PIX\\my weather chart.pic", "MYWEATHE.PIC"},
      {"two.dots.pic", "TWODOTS.PIC"},
      {"caf\xC3\xA9.pic", "CAF.PIC"},
      {".hidden", "HIDDEN"},
      {"trailing.", "TRAILING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    EXPECT_EQ(kestra::ProposedSendAsName(c.local), c.offered);
    // A refusal becomes a text that no case expects, so it fails as a readable mismatch.
    EXPECT_EQ(tnc::transfer::StorableName(c.offered).value_or("(refused)"), c.offered);
  }
}

}  // namespace
