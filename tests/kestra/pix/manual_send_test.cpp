#include <gtest/gtest.h>

#include <string>

#include "picture/picture_stream.hpp"
#include "tests/kestra/pix/pix_fixture.hpp"

namespace {

class ManualSendTest : public testing_support::PixTest {
 protected:
  ManualSendTest() {
    auto buffer = graphics.PixBuffer();
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 13);
  }
  // What went out after "TRANS" and its carriage return, up to the first break.
  std::string PictureBytesSent() const {
    const std::size_t start = line->written.find("TRANS\r");
    if (start == std::string::npos || line->breaks_at.empty()) return "(no TRANS or no break)";
    return line->written.substr(start + 6, line->breaks_at.front() - start - 6);
  }
  // Ctrl-C and a carriage return bring the prompt; TRANS is echoed.
  void TncAnswers() {
    line->replies[""] = "\r\ncmd:";
    line->replies["TRANS"] = "TRANS\r\n";
  }
};

TEST_F(ManualSendTest, SendsTheStreamBetweenTransAndTheBreak) {
  TncAnswers();
  line->receive("unread before the send");
  When("Hit ESC KEY at any time during Xmit to abort sending.", {pc::key::enter});
  Press(pc::key::alt_key('t'));
  const picture::PictureStream stream = picture::picture_stream(graphics.PixBuffer());
  const std::string sent = PictureBytesSent();
  EXPECT_EQ(sent.size(), 16002u);
  EXPECT_EQ(sent, std::string(stream.begin(), stream.end()));
  EXPECT_EQ(line->breaks_at.size(), 1u);
  EXPECT_EQ(line->breaks_at.front(), line->written.size());  // the break is the last thing
  EXPECT_NE(PageText().find("All of the file is now in the TNC waiting to be sent."),
            std::string::npos);
  EXPECT_NE(PageText().find(kestra::ManualSend::TransparentHint[1]), std::string::npos);
  EXPECT_EQ(PageText().find("Waiting CTS"), std::string::npos);
  EXPECT_FALSE(program.Com().CharAvailable());
}

TEST_F(ManualSendTest, AnyKeyButEnterCancelsWithoutTouchingTheTnc) {
  // An extended key is thrown away whole: its scan code must not reach pix mode.
  When("abort sending.", {pc::key::f1});
  Press(pc::key::alt_key('t'));
  EXPECT_EQ(line->written, "");
  EXPECT_TRUE(line->breaks_at.empty());
  EXPECT_FALSE(station.machine.console.key_pressed());
  EXPECT_NE(PageText().find("Exit without sending."), std::string::npos);
}

TEST_F(ManualSendTest, NoPictureGoesToATncThatMayStillBeInCommandMode) {
  // No prompt ever comes; the operator gives the wait up.
  When("abort sending.", {pc::key::enter});
  When("", {pc::keystroke_for_char('x')});
  When("Continue Y/N :", {pc::keystroke_for_char('n')});
  Press(pc::key::alt_key('t'));
  EXPECT_EQ(line->written, "\x03\rTRANS\r");
  EXPECT_TRUE(line->breaks_at.empty());
  EXPECT_NE(PageText().find("Exit without sending."), std::string::npos);
  EXPECT_EQ(PageText().find("All of the file"), std::string::npos);
}

TEST_F(ManualSendTest, EscStopsTheSendAlsoWhileTheTncHoldsCts) {
  TncAnswers();
  // CTS goes down as soon as the command is out.
  line->on_cts_read = [this] {
    if (line->written.ends_with("TRANS\r")) line->cts = false;
  };
  When("abort sending.", {pc::key::enter});
  // Without a way out of the wait for CTS this would wait for ever.
  // The wait says what it waits for at once, and after a while how to do without CTS.
  WhenReady([this] { return PageText().find("Waiting CTS from TNC") != std::string::npos; },
            {pc::keystroke_for_char('q')});
  WhenReady([this] { return PageText().find("--flow none") != std::string::npos; }, {pc::key::esc});
  Press(pc::key::alt_key('t'));
  EXPECT_EQ(PictureBytesSent(), "");
  EXPECT_EQ(line->breaks_at.size(), 1u);
  EXPECT_EQ(PageText().find("All of the file"), std::string::npos);
  EXPECT_FALSE(station.machine.console.key_pressed());
  // Once, however long the wait.
  const std::string page = PageText();
  EXPECT_EQ(page.find("Waiting CTS"), page.rfind("Waiting CTS"));
  EXPECT_NE(page.find(kestra::ManualSend::TransparentHint[0]), std::string::npos) << page;
}

TEST_F(ManualSendTest, APortLostDuringTheSendIsNoPictureInTheTnc) {
  TncAnswers();
  line->on_write = [this] {  // the device goes after 500 bytes of the picture
    const std::size_t start = line->written.find("TRANS\r");
    if (start != std::string::npos && line->written.size() == start + 6 + 500) {
      line->lose("device closed");
    }
  };
  When("abort sending.", {pc::key::enter});
  Press(pc::key::alt_key('t'));
  EXPECT_EQ(line->written.size(), line->written.find("TRANS\r") + 6 + 501);
  EXPECT_EQ(PageText().find("All of the file"), std::string::npos) << PageText();
}

TEST_F(ManualSendTest, EscBetweenBytesStopsAtOnceAndTheBreakStillGoesOut) {
  TncAnswers();
  line->on_write = [this] {  // before each byte: after the 99th, while the 100th goes
    const std::size_t start = line->written.find("TRANS\r");
    if (start != std::string::npos && line->written.size() == start + 6 + 99) {
      station.machine.keyboard.push(pc::key::esc);
    }
  };
  When("abort sending.", {pc::key::enter});
  Press(pc::key::alt_key('t'));
  const std::string sent = PictureBytesSent();
  EXPECT_EQ(sent.size(), 100u);
  EXPECT_EQ(line->breaks_at.size(), 1u);
}

// Esc while the colour and palette numbers go out is not looked at here: it
// reaches pix mode afterwards as an ordinary Esc.
TEST_F(ManualSendTest, EscDuringTheLastTwoBytesIsLeftForPixMode) {
  TncAnswers();
  line->on_write = [this] {  // while the colour number goes out
    const std::size_t start = line->written.find("TRANS\r");
    if (start != std::string::npos && line->written.size() == start + 6 + 16000) {
      station.machine.keyboard.push(pc::key::esc);
    }
  };
  When("abort sending.", {pc::key::enter});
  Press(pc::key::alt_key('t'));
  EXPECT_EQ(PictureBytesSent().size(), 16002u);
  EXPECT_NE(PageText().find("All of the file is now in the TNC waiting to be sent."),
            std::string::npos);
  ASSERT_TRUE(station.machine.console.key_pressed());
  pix.PixPass();
  EXPECT_TRUE(pix.State().leave);
}

}  // namespace
