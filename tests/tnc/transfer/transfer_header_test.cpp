/*
 * Checks the text header that announces a picture transfer, in both directions: the bytes built
 * for sending, and the fields and refusals found when a received line is parsed. Parsing leaves
 * size and block count as text, and separate functions turn them into numbers, so the tests cover
 * the two steps apart. The last test covers the reply lines and the filtering of text meant for
 * the local TNC.
 */
#include "tnc/transfer/transfer_header.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tnc/transfer/transfer_texts.hpp"

namespace {

using tnc::transfer::ParseTransferHeader;

TEST(TransferHeader, PictureHeaderIsTheThirtyBytesOfSatPic) {
  const std::vector<std::uint8_t> expected = {
      0x0D, 0x0D, 0x7E, 0x7E, 0x5C, 0x53, 0x41, 0x54, 0x2E, 0x50, 0x49, 0x43, 0x5C, 0x31, 0x36,
      0x30, 0x30, 0x32, 0x5C, 0x31, 0x33, 0x34, 0x2F, 0x50, 0x69, 0x78, 0x2F, 0x7E, 0x7E, 0x0D};
  const std::string bytes = tnc::transfer::PictureHeader("SAT.PIC").Bytes();
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
  // Blocks hold 120 bytes and a partial one counts: 16002 is 133 full blocks (15960 bytes) and one
  // of 42. So 240 gives 2 and 241 gives 3.
  EXPECT_EQ(tnc::transfer::BlockCountFor(16002), 134);
  EXPECT_EQ(tnc::transfer::BlockCountFor(240), 2);
  EXPECT_EQ(tnc::transfer::BlockCountFor(241), 3);
  EXPECT_EQ(tnc::transfer::BlockCountFor(0), 0);
}

// The checks run in the order name, size, count, Pix, and the first that fails decides the reply.
// Fields read before the failure stay filled in, later ones stay empty.
TEST(TransferHeader, ParseTakesFieldsBySeparatorsAndRefusesInOrder) {
  struct Case {
    std::string line;
    std::string_view refusal;
    std::string name, size, count;
  };
  // A backslash must end the name and the size, and a slash the count. After that slash a capital
  // P is enough, while a small p is refused.
  const std::vector<Case> cases = {
      {"~~\\SAT.PIC\\16002\\134/Pix/~~\r", "", "SAT.PIC", "16002", "134"},
      {"~~\\SAT.PIC\\16002\\134/P\r", "", "SAT.PIC", "16002", "134"},
      {"~~\\SAT.PIC 16002 134/Pix/~~\r", tnc::transfer::BadNameReply, "", "", ""},
      {"~~\\SAT.PIC\\16002/134/Pix/~~\r", tnc::transfer::BadSizeReply, "SAT.PIC", "", ""},
      {"~~\\SAT.PIC\\16002\\134\r", tnc::transfer::BadCountReply, "SAT.PIC", "16002", ""},
      {"~~\\SAT.PIC\\16002\\134/pix/~~\r", tnc::transfer::NotPixReply, "SAT.PIC", "16002", "134"},
      {"~~\\SAT.PIC\\16002\\134/~~\r", tnc::transfer::NotPixReply, "SAT.PIC", "16002", "134"},
      {"~~\\SAT.PIC\\16002\\134/", tnc::transfer::NotPixReply, "SAT.PIC", "16002", "134"},
      // Fields are kept to 25 characters.
      {"~~\\" + std::string(30, 'N') + "\\1\\1/P", "", std::string(25, 'N'), "1", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const tnc::transfer::HeaderParse parse = ParseTransferHeader(c.line);
    EXPECT_EQ(parse.refusal, c.refusal);
    EXPECT_EQ(parse.header.name, c.name);
    EXPECT_EQ(parse.header.size_text, c.size);
    EXPECT_EQ(parse.header.block_count_text, c.count);
  }
}

// Leading blanks, a sign and $ for hexadecimal are taken, but anything after the digits spoils the
// number: "$86" is 134, "134 " is nothing. A block count must also lie in 0 to 32767.
TEST(TransferHeader, NumbersAndBlockCounts) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> number;
    std::optional<std::int16_t> count;
  };
  const std::vector<Case> cases = {
      {"134", 134, 134},
      {"  134", 134, 134},
      {"+7", 7, 7},
      {"$86", 134, 134},
      {"$ff", 255, 255},
      {"0", 0, 0},
      {"32767", 32767, 32767},
      {"32768", 32768, std::nullopt},  // would wrap in 16 bits
      {"-1", -1, std::nullopt},
      {"134x", std::nullopt, std::nullopt},
      {"134 ", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"2147483647", 2147483647, std::nullopt},
      {"-2147483648", -2147483647 - 1, std::nullopt},
      {"2147483648", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tnc::transfer::ParseWholeNumber(c.text), c.number);
    EXPECT_EQ(tnc::transfer::ParseBlockCount(c.text), c.count);
    // ParseSize has no failure value: text that is no number gives 0, the same as "0".
    EXPECT_EQ(tnc::transfer::ParseSize(c.text), c.number.value_or(0));
  }
}

// A control line is two carriage returns, ~~\, the text and a closing carriage return.
TEST(TransferTexts, ControlLinesAndTextForOurTnc) {
  EXPECT_EQ(tnc::transfer::ControlLineBytes(tnc::transfer::AcceptReply),
            "\r\r~~\\You may proceed.\r");
  // Control characters and DEL become question marks, so a Ctrl-C or carriage return in the text
  // cannot act as a command to the TNC; 80h passes unchanged. The literal is split because the C
  // of CONV would otherwise be read as a hex digit of \x03.
  EXPECT_EQ(tnc::transfer::ForOurTnc("A\x03"
                                     "CONV\rB\x7F\x1F\x80"),
            "A?CONV?B??\x80");
}

}  // namespace
