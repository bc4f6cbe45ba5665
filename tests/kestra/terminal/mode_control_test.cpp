#include "kestra/terminal/mode_control.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kestra/app/station_fixture.hpp"
#include "tests/support/fake_serial_line.hpp"

namespace {

// A started station on a fake TNC line that notes the tick of every byte
// written. Whenever the program idles the operator may press a key; the
// prompt is answered with `answer`.
class ModeControlTest : public ::testing::Test {
 protected:
  ModeControlTest()
      : station([this](const pc::Video& video, pc::Keyboard& keyboard) {
          if (pc::text_at(video, 23, 22, 15) == "Continue Y/N : " && keyboard.size() == 0) {
            ++prompts;
            keyboard.push(pc::keystroke_for_char(answer));
            return;
          }
          if (prompts > 0 && !after_prompt.empty()) {
            line->receive(after_prompt);
            after_prompt.clear();
            return;
          }
          if (interrupts_left > 0 && ++idle_waits >= interrupt_after_waits &&
              keyboard.size() == 0) {
            --interrupts_left;
            keyboard.push(pc::keystroke_for_char('x'));
          }
        }) {
    station.Start();
    line->on_write = [this] { sent_ticks.push_back(station.clock.tick_count()); };
  }

  // Has the operator press a key after the program idled for a while; answers `a`.
  void InterruptWith(char a) {
    answer = static_cast<std::uint8_t>(a);
    interrupts_left = 1;
  }
  std::string Unread() {
    std::string rest;
    while (com().CharAvailable()) rest.push_back(static_cast<char>(com().GetChar()));
    return rest;
  }
  kestra::ComPort& com() { return station.probe.Com(); }
  bool OperatorContinue() { return station.probe.Typing().OperatorContinue(); }

  std::string after_prompt;  // arrives once the prompt was answered
  int prompts = 0;
  int interrupts_left = 0;
  int idle_waits = 0;
  int interrupt_after_waits = 30;
  std::uint8_t answer = 'N';
  testing_support::Station station;
  testing_support::LineRecord* line = station.line;
  std::vector<std::uint64_t> sent_ticks;  // the tick each written byte went out in
  kestra::ModeControl modes = station.probe.Modes();
};

TEST_F(ModeControlTest, PromptWaitStopsRightAfterThePromptWithinOneLine) {
  struct Case {
    const char* name;
    std::string received;
    std::string left_unread;
  };
  const Case cases[] = {
      {"prompt after a line end, no carriage return after it", "\r\ncmd:REST", "REST"},
      {"a prompt split by a carriage return is none", "cm\rd:xcmd:REST", "REST"},
      {"a line of more than 250 characters starts again", std::string(300, 'x') + "cmd:REST",
       "REST"},
  };
  for (const Case& c : cases) {
    line->receive(c.received);
    modes.WaitForPrompt();
    EXPECT_TRUE(OperatorContinue()) << c.name;
    EXPECT_EQ(Unread(), c.left_unread) << c.name;
  }
}

TEST_F(ModeControlTest, ControlLineWaitSkipsOrdinaryLinesAndKeepsTheCarriageReturn) {
  struct Case {
    const char* name;
    std::string received;
    std::string line;
    std::string left_unread;
  };
  const Case cases[] = {
      {"ordinary text, then the reply", "hello there\r~~\\You may proceed.\rREST",
       "~~\\You may proceed.\r", "REST"},
      {"the marker anywhere but at the start", "ab~~cd\r~~x\r", "~~x\r", ""},
      {"lines ended with CR LF", "hello\r\n~~\\You may proceed.\r\nREST", "~~\\You may proceed.\r",
       "\nREST"},
      {"a line feed inside a line starts it afresh", "~~ab\ncd\r~~y\r", "~~y\r", ""},
  };
  for (const Case& c : cases) {
    line->receive(c.received);
    EXPECT_EQ(modes.WaitForControlLine(), c.line) << c.name;
    EXPECT_EQ(Unread(), c.left_unread) << c.name;
  }
}

TEST_F(ModeControlTest, AnsweringNEndsThePromptWait) {
  InterruptWith('N');
  modes.WaitForPrompt();
  EXPECT_FALSE(OperatorContinue());
  EXPECT_EQ(prompts, 1);
}

TEST_F(ModeControlTest, AnsweringNEndsTheControlLineWaitWithWhatHadArrived) {
  line->receive("~~\\part");
  InterruptWith('N');
  EXPECT_EQ(modes.WaitForControlLine(), "~~\\part");
  EXPECT_FALSE(OperatorContinue());
}

TEST_F(ModeControlTest, ALostPortEndsEveryWaitOnceWhatHadArrivedIsTaken) {
  // Part of a line, then the device goes: the wait ends as an answer of N would,
  // with no prompt, so a half reply is never taken for an acceptance.
  line->receive("~~\\You may");
  line->lose("device closed");
  EXPECT_EQ(modes.WaitForControlLine(), "~~\\You may");
  EXPECT_FALSE(OperatorContinue());
  // The prompt wait of the switch into transparent mode ends the same way.
  modes.EnterTransparentMode();
  EXPECT_FALSE(OperatorContinue());
  // Nothing to steer: no pauses, nothing written.
  const std::uint64_t start = station.clock.tick_count();
  modes.ReturnToConverseMode();
  EXPECT_EQ(station.clock.tick_count(), start);
  EXPECT_TRUE(line->written.empty()) << line->written;
  EXPECT_EQ(prompts, 0);
}

TEST_F(ModeControlTest, ALossThePortGotOverAtOnceStillEndsTheWait) {
  // Gone and back before the wait looked: what was sent went nowhere, and the
  // answer will never come.
  line->on_write = [this] {
    if (line->written.empty()) {
      line->lose("device closed");
      line->come_back();
    }
  };
  modes.EnterTransparentMode();
  EXPECT_FALSE(OperatorContinue());
  EXPECT_EQ(prompts, 0);
}

TEST_F(ModeControlTest, AnsweringYKeepsTheWaitGoing) {
  InterruptWith('Y');
  after_prompt = "~~\\You may proceed.\r";
  EXPECT_EQ(modes.WaitForControlLine(), "~~\\You may proceed.\r");
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(OperatorContinue());
}

TEST_F(ModeControlTest, EnterTransparentModeSendsInOrderWithItsPausesAndEmptiesTheRing) {
  line->receive("left over from before");
  line->replies[""] = "\r\ncmd:";  // Ctrl-C, then an empty command line
  line->replies["TRANS"] = "TRANS\r\n";
  modes.EnterTransparentMode();
  EXPECT_EQ(line->written, "\x03\rTRANS\r");
  ASSERT_EQ(sent_ticks.size(), 8u);
  EXPECT_EQ(sent_ticks[1], sent_ticks[0]);      // Ctrl-C, carriage return
  EXPECT_GE(sent_ticks[2], sent_ticks[1] + 5);  // 5 ticks, then the prompt
  EXPECT_FALSE(com().CharAvailable());          // echo and prompt flushed
  EXPECT_TRUE(OperatorContinue());
}

TEST_F(ModeControlTest, EnterTransparentModeKeepingReceivedKeepsWhatCameAfterTrans) {
  // A quick sender's first bytes arrive with the TNC's echo, before the settle ends.
  line->replies[""] = "\r\ncmd:";
  line->replies["TRANS"] = "TRANS\r\nfirst block";
  modes.EnterTransparentMode(true);
  EXPECT_EQ(line->written, "\x03\rTRANS\r");
  const std::string rest = Unread();
  EXPECT_TRUE(rest.ends_with("TRANS\r\nfirst block")) << rest;
}

TEST_F(ModeControlTest, ReturnToConverseModeKeepsItsOrderAndSilencesOnTheLine) {
  line->replies["\x03"] = "\r\ncmd:";
  const std::uint64_t start = station.clock.tick_count();
  modes.ReturnToConverseMode();
  const std::uint64_t end = station.clock.tick_count();
  EXPECT_EQ(line->written,
            "\x03\x03\x03"
            "CONV\r");
  ASSERT_EQ(sent_ticks.size(), 8u);
  const auto& s = sent_ticks;
  EXPECT_EQ(s[0] - start, 45u);  // silence of 40 + 5 ticks
  EXPECT_EQ(s[1] - s[0], 5u);
  EXPECT_EQ(s[2] - s[1], 5u);
  EXPECT_EQ(s[3] - s[2], 91u);  // the prompt came at once; 91 ticks, then CONV
  for (std::size_t i = 4; i < s.size(); ++i) EXPECT_EQ(s[i], s[3]);
  EXPECT_EQ(end - s[7], 18u);
}

TEST_F(ModeControlTest, ATncHoldingCtsForGoodDoesNotHoldTheModeSwitch) {
  // Without a way out of the CTS waits this test would wait for ever.
  line->cts = false;
  InterruptWith('N');
  modes.EnterTransparentMode();
  EXPECT_FALSE(OperatorContinue());
  EXPECT_EQ(prompts, 1);
  // After N the rest goes out without waiting, as the terminal's typed keys do.
  EXPECT_EQ(line->written, "\x03\rTRANS\r");
}

}  // namespace
