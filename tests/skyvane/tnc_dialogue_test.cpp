#include "skyvane/tnc_dialogue.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"
#include "tests/skyvane/opener_for.hpp"

namespace skyvane {
namespace {

class TncDialogueTest : public ::testing::Test {
 protected:
  // The port must be open before bytes are fed in. A failed assertion here keeps the test body
  // from running.
  void SetUp() override { ASSERT_TRUE(port_.PortOpen(0, 12, 0x03)); }
  std::string Unread() {
    std::string rest;
    while (port_.PortCharReady()) rest.push_back(static_cast<char>(port_.PortGetChar()));
    return rest;
  }

  // The order of declaration matters: the pacer needs clock and waker, the port needs the pacer,
  // and the dialogue needs both port and pacer.
  pc::VirtualClock clock_;
  pc::Waker waker_;
  PollPacer pacer_{clock_, waker_};
  testing_support::LineRecord record_;
  ViewerPort port_{testing_support::OpenerFor(record_), pacer_};
  TncDialogue dialogue_{port_, pacer_};
};

TEST_F(TncDialogueTest, WaitForTextMatchesWithoutRegardToCaseAndNeverRetriesABreakingByte) {
  struct Case {
    std::string received;
    std::string pattern;
    bool found;
    std::string left;
  };
  // A match ends the wait at once, so later bytes, such as the first ones of a picture, stay
  // unread. A failed wait consumes everything. In "c cmd:" the space takes the blame for the
  // break, so the next c starts afresh. Folding by bit 0x20 alone would turn 0x1A into 0x3A, the
  // colon.
  const Case cases[] = {
      {"cmd:", "cmd:", true, ""},
      {"\r\nCMD:rest", "cmd:", true, "rest"},
      {"maxusers\r\nMAXUSERS 4/10\r", "MAXUSERS\r\n", true, "MAXUSERS 4/10\r"},
      {"WEFAX 1280\r\n\xff\x01", "WEFAX 1280\r\n", true, "\xff\x01"},
      // The second c breaks the partial match and is not tried as a new start.
      {"ccmd:", "cmd:", false, ""},
      {"c cmd:", "cmd:", true, ""},
      {"cmcmd:", "cmd:", false, ""},
      // Only A-Z fold: 1Ah is not ':' in another case.
      {"cmd\x1A", "cmd:", false, ""},
      {"WEFAX 1280\n", "WEFAX 1280\r\n", false, ""},
      {"", "cmd:", false, ""},
  };
  for (const Case& c : cases) {
    record_.receive(c.received);
    EXPECT_EQ(dialogue_.WaitForText(c.pattern), c.found) << c.received;
    EXPECT_EQ(Unread(), c.left) << c.received;
  }
}

TEST_F(TncDialogueTest, SilenceSpendsTheBudgetInAboutThreeSeconds) {
  const std::uint64_t start_us = clock_.now_us();
  EXPECT_FALSE(dialogue_.WaitForText("cmd:"));
  EXPECT_EQ(clock_.now_us() - start_us, 30000 * PollPacer::EmptyPollUs);
}

TEST_F(TncDialogueTest, BytesThatDoNotMatchSpendTheBudgetToo) {
  record_.receive(std::string(2000, 'x'));
  const std::uint64_t start_us = clock_.now_us();
  EXPECT_FALSE(dialogue_.WaitForText("cmd:"));
  // Each of the 2000 bytes uses up one of the 30000 polls but no time, leaving 28000 empty polls.
  EXPECT_EQ(clock_.now_us() - start_us, 28000 * PollPacer::EmptyPollUs);
}

TEST_F(TncDialogueTest, ReadReplyLineStopsAtTheCarriageReturnAndKeeps29Bytes) {
  record_.receive("MAXUSERS 4/10\r\ncmd:");
  EXPECT_EQ(dialogue_.ReadReplyLine(), "MAXUSERS 4/10");
  // The carriage return is consumed but not returned; the line feed after it is left for the next
  // step.
  EXPECT_EQ(Unread(), "\ncmd:");

  const std::string long_line = "MAXUSERS 10/26 and then much more text";
  record_.receive(long_line + "\rX");
  // Bytes beyond the 29th are read and dropped up to the carriage return, so only the X remains.
  EXPECT_EQ(dialogue_.ReadReplyLine(), long_line.substr(0, 29));
  EXPECT_EQ(Unread(), "X");
}

TEST_F(TncDialogueTest, ReadReplyLineGivesUpOnASilentTnc) {
  record_.receive("MAXU");
  const std::uint64_t start_us = clock_.now_us();
  // What arrived before the silence is returned, not discarded.
  EXPECT_EQ(dialogue_.ReadReplyLine(), "MAXU");
  const std::uint64_t waited_us = clock_.now_us() - start_us;
  EXPECT_GE(waited_us, 2'900'000u);
  EXPECT_LE(waited_us, 3'000'000u);
}

// An echo is told from a TNC that answers without one, by its prompt after a
// reply or by a stream of bytes, without waiting out the budget.
TEST_F(TncDialogueTest, WaitForEchoTellsAnUnechoedAnswerFromTheEcho) {
  using Echo = TncDialogue::Echo;
  struct Case {
    std::string received;
    std::string echo;
    Echo result;
    std::string left;
    TncDialogue::PromptEnds prompt_ends = TncDialogue::PromptEnds::yes;
  };
  const std::string stream(600, '\xF0');
  const Case cases[] = {
      {"MAXUSERS\r\nMAXUSERS 4/10\r\ncmd:", "MAXUSERS\r\n", Echo::echoed, "MAXUSERS 4/10\r\ncmd:"},
      {"\r\nMAXUSERS 4/10\r\ncmd:more", "MAXUSERS\r\n", Echo::unechoed, "more"},
      // A prompt already on its way (a Return typed just before) is not the answer.
      {"\r\ncmd:MAXUSERS\r\n", "MAXUSERS\r\n", Echo::echoed, ""},
      {"\r\ncmd:\r\nMAXUSERS 4/10\r\ncmd:", "MAXUSERS\r\n", Echo::unechoed, ""},
      {"WEFAX 1280\r\n" + stream, "WEFAX 1280\r\n", Echo::echoed, stream},
      {"\r\n" + stream, "WEFAX 1280\r\n", Echo::unechoed, stream.substr(510)},
      // A reply left from an earlier command, when the prompt is not to end the wait.
      {"\nMAXUSERS 0/1\r\ncmd:WEFAX 1280\r\n" + stream, "WEFAX 1280\r\n", Echo::echoed, stream,
       TncDialogue::PromptEnds::no},
      {"\r\nEH?\r\n", "WEFAX 1280\r\n", Echo::silent, ""},
      {"", "WEFAX 1280\r\n", Echo::silent, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received.substr(0, 40));
    record_.receive(c.received);
    const std::uint64_t start_us = clock_.now_us();
    EXPECT_EQ(dialogue_.WaitForEcho(c.echo, 512, c.prompt_ends), c.result);
    EXPECT_EQ(Unread(), c.left);
    // Only silence spends the budget's three seconds.
    if (c.result != Echo::silent) {
      EXPECT_LT(clock_.now_us() - start_us, 100'000u);
    }
  }
}

TEST_F(TncDialogueTest, SendCommandLineEndsTheTextWithACarriageReturn) {
  dialogue_.SendCommandLine("MAXUSERS 0/1");
  dialogue_.SendCommandLine("");
  // An empty command is a lone carriage return.
  EXPECT_EQ(record_.written, "MAXUSERS 0/1\r\r");
}

}  // namespace
}  // namespace skyvane
