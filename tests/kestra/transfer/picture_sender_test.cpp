/*
 * Runs whole picture sends inside a started station on a fake line and checks the bytes that reach
 * the line. A test stores a picture file and queues replies, then AltF1 queues the keys and lets
 * the station run until it settles; after that the test looks at the written bytes, the receive
 * window and the prompt count. Replies and hooks must be in place before AltF1, because they act
 * while the program writes or idles. ReadBlocks turns the written bytes back into blocks, and
 * Stream gives the data those blocks should carry.
 */
#include "kestra/transfer/picture_sender.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kestra/transfer/transfer_station.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace {

using testing_support::TransferStation;

// A reply is released only when the written text ends with its trigger, so the whole header, both
// leading CRs included, must be out first. The numbers agree with the blocks checked below: 133 *
// 120 + 42 = 16002 bytes in 134 blocks.
const std::string SatHeader = "\r\r~~\\SAT.PIC\\16002\\134/Pix/~~\r";
const std::string Accept = "\r\r~~\\You may proceed.\r";

// Alt-F1, the mask, Enter on the first file, then the send-as keys.
void AltF1(TransferStation& t, const std::vector<std::uint16_t>& name_keys = {pc::key::enter}) {
  auto& keyboard = t.station.machine.keyboard;
  keyboard.push(pc::key::function_key(1, false, false, true));
  for (const char c : std::string("*.PIC\r"))
    keyboard.push(pc::keystroke_for_char(static_cast<std::uint8_t>(c)));
  keyboard.push(pc::key::enter);
  // With an empty list no key answers the send-as prompt in advance; either the command ends
  // before asking, or a test's idle hook presses the key later.
  for (const std::uint16_t k : name_keys) keyboard.push(k);
  t.station.Settle();
}

// The blocks between TRANS and the escape, read back as a receiver would.
struct SentBlocks {
  std::vector<tnc::transfer::BlockBuffer> blocks;
  std::string data;
};
// The text must hold both TRANS and the escape. The first run of three 03 bytes after TRANS ends
// the data, so a test picture must not contain such a run.
SentBlocks ReadBlocks(const std::string& written) {
  SentBlocks sent;
  const std::size_t from = written.find("TRANS\r");
  const std::size_t to = written.find("\x03\x03\x03", from);
  tnc::transfer::BlockReader reader;
  // The 6 skips the characters of "TRANS\r" itself.
  for (std::size_t i = from + 6; i < to; ++i) {
    if (reader.Push(static_cast<std::uint8_t>(written[i]))) {
      EXPECT_TRUE(reader.ChecksumGood());
      // The block is copied out here because the reader goes on to use its buffer for the next
      // one.
      sent.blocks.push_back(reader.Block());
      sent.data.append(reinterpret_cast<const char*>(reader.Block().data.data()),
                       reader.Block().length);
    }
  }
  return sent;
}

// Reads exactly picture_bytes from the string, so the string must be at least that long; a longer
// tail is ignored.
std::string Stream(const std::string& pix) {
  const picture::PictureStream stream = picture::picture_stream(picture::PictureView(
      reinterpret_cast<const std::uint8_t*>(pix.data()), picture::picture_bytes));
  return {stream.begin(), stream.end()};
}

TEST(PictureSender, SendsThePictureIn134BlocksAndReturnsToConverseMode) {
  TransferStation t;
  const std::string pix = testing_support::NumberedPicture();
  // The tail makes the file longer than a picture; the data comparison below fails if any of it is
  // sent.
  t.WriteFile("SAT.PIC", pix + "longer files send their first 16384 bytes");
  t.Answer(SatHeader, Accept);
  t.AnswerModeSwitches();
  AltF1(t);
  const std::string& w = t.line->written;
  EXPECT_TRUE(w.starts_with("CONV\r" + SatHeader + "\x03\rTRANS\r")) << w.substr(0, 60);
  EXPECT_TRUE(
      w.ends_with("\x03\x03\x03"
                  "CONV\r"));
  const SentBlocks sent = ReadBlocks(w);
  ASSERT_EQ(sent.blocks.size(), 134u);
  for (std::size_t i = 0; i < sent.blocks.size(); ++i) {
    EXPECT_EQ(sent.blocks[i].length, i < 133 ? 120 : 42) << i;
  }
  EXPECT_EQ(sent.data, Stream(pix));
  EXPECT_NE(t.ReceiveWindow().find("SAT.PIC has been sent.|"), std::string::npos)
      << t.ReceiveWindow();
  EXPECT_TRUE(t.station.probe.Typing().OperatorContinue());

  // A second send starts at the first byte again.
  t.line->written.clear();
  // Script entries answer once, so a second send needs them queued again. The written text was
  // cleared first because ReadBlocks starts at the first TRANS it finds.
  t.Answer(SatHeader, Accept);
  t.AnswerModeSwitches();
  AltF1(t);
  EXPECT_EQ(ReadBlocks(t.line->written).data, Stream(pix));
}

TEST(PictureSender, AShortFileIsNoPictureAndNothingIsAnnounced) {
  TransferStation t;
  // One byte short of the 16384 a picture needs. The file is refused before a name is asked for,
  // hence no name keys.
  t.WriteFile("SAT.PIC", std::string(16383, 'x'));
  AltF1(t, {});
  EXPECT_EQ(t.line->written, "CONV\r");
  EXPECT_NE(t.ReceiveWindow().find("Transfer abort - File not big enough to be a pix.|"),
            std::string::npos);
}

TEST(PictureSender, TheSendAsNameIsUpperCaseWithoutBackslashes) {
  TransferStation t;
  t.WriteFile("SAT.PIC", testing_support::NumberedPicture());
  // Only the end of the header serves as trigger, so the reply comes whatever name was typed.
  t.Answer("/Pix/~~\r", "\r\r~~/File already exists.\r");
  // Ctrl-Home empties the proposed name; without it the typed letters would not stand alone.
  std::vector<std::uint16_t> keys = {pc::key::ctrl_home};
  for (const char c : std::string("s\\ky.pic"))
    keys.push_back(pc::keystroke_for_char(static_cast<std::uint8_t>(c)));
  keys.push_back(pc::key::enter);
  AltF1(t, keys);
  // Refused: NAK, and the TNC never left converse mode.
  EXPECT_EQ(t.line->written, "CONV\r\r\r~~\\SKY.PIC\\16002\\134/Pix/~~\r");
  EXPECT_NE(t.ReceiveWindow().find("~~/File already exists.|"), std::string::npos)
      << t.ReceiveWindow();
}

// A long local name: shown cut to the pop-up, offered as a name the receiver keeps.
TEST(PictureSender, ALongFileNameIsShownCutAndOfferedAsEightPlusThree) {
  TransferStation t;
  t.WriteFile("verylongpicture.pic", testing_support::NumberedPicture());
  t.Answer("/Pix/~~\r", "\r\r~~/File already exists.\r");
  std::string ready_row;
  t.on_idle = [&] {
    const std::string row = t.station.Row(12);
    // Only the first sighting counts, which also keeps Enter from being pressed more than once.
    if (ready_row.empty() && row.find("Getting ready") != std::string::npos) {
      ready_row = row;
      t.station.machine.keyboard.push(pc::key::enter);
    }
  };
  // Enter is left to the hook: queued in advance, it could close the pop-up before an idle pass
  // had seen the row.
  AltF1(t, {});
  EXPECT_EQ(t.line->written, "CONV\r\r\r~~\\VERYLONG.PIC\\16002\\134/Pix/~~\r");
  // The slice is the pop-up from border to border, 1 + 39 + 1 cells. The 19-character name shows
  // as its first ten characters, three dots and its last three, 16 in all.
  EXPECT_EQ(ready_row.substr(19, 41), "\xBA Getting ready to send verylongpi...pic\xBA")
      << ready_row;
}

TEST(PictureSender, AnEmptySendAsNameEndsTheCommandQuietly) {
  TransferStation t;
  t.WriteFile("SAT.PIC", testing_support::NumberedPicture());
  // One pass runs before the page is saved, so that whatever it draws is not taken for something
  // the command left behind.
  t.station.probe.ConversePass();
  const std::string before = t.station.Page();
  AltF1(t, {pc::key::ctrl_home, pc::key::enter});
  EXPECT_EQ(t.line->written, "CONV\r");
  EXPECT_EQ(testing_support::ChangedCells(before, t.station.Page()), "");
}

TEST(PictureSender, AnInvalidResponseKeepsItWaitingForTheNextControlLine) {
  TransferStation t;
  t.WriteFile("SAT.PIC", testing_support::NumberedPicture());
  bool seen_invalid = false;
  // The message may be gone by the end of the run, so each idle pass looks for it and the flag
  // remembers a sighting.
  t.on_idle = [&] {
    for (int row = 1; row <= 25; ++row) {
      if (t.station.Row(row).find("Q invalid response.") != std::string::npos) seen_invalid = true;
    }
  };
  t.Answer(SatHeader, "\r\r~~Qwhat\r");
  t.AnswerModeSwitches();
  // The acceptance comes a while later, after the invalid one was shown.
  int idles = 0;
  // The old hook is copied into the new one before the assignment replaces it; calling t.on_idle
  // from inside would make the hook call itself.
  t.on_idle = [&, look = t.on_idle] {
    look();
    // The script reacts only to written bytes, so the late acceptance is fed in by hand. The exact
    // comparison sends it once, and the ordinary text before it must not disturb the waiting.
    if (++idles == 20) t.line->receive("hello\r\n" + Accept);
  };
  AltF1(t);
  EXPECT_TRUE(seen_invalid);
  EXPECT_EQ(ReadBlocks(t.line->written).blocks.size(), 134u);
}

TEST(PictureSender, AnAbortFromTheOtherEndStopsTheSendingAtOnce) {
  TransferStation t;
  t.WriteFile("SAT.PIC", testing_support::NumberedPicture());
  t.Answer(SatHeader, Accept);
  t.Answer("\x03\r", "\r\ncmd:");
  // After ten blocks the receiver's raw abort text arrives.
  const std::string trigger =
      testing_support::FramedPicture(testing_support::NumberedPicture()).substr(0, 128 * 10);
  // Ten full frames of 128 characters, 120 of them data, must have gone out before this reply
  // arrives.
  t.Answer(trigger, "\r\r~~/Abort from user/~~\r");
  t.Answer("\x03\x03\x03", "\r\ncmd:");
  AltF1(t);
  const SentBlocks sent = ReadBlocks(t.line->written);
  EXPECT_GE(sent.blocks.size(), 10u);
  // At most one more block may follow the ten, and none of them may be an abort block of the
  // sender's own.
  EXPECT_LT(sent.blocks.size(), 12u);
  for (const auto& b : sent.blocks) EXPECT_FALSE(b.HoldsAbort());
  EXPECT_NE(t.ReceiveWindow().find("SAT.PIC Aborted.|"), std::string::npos) << t.ReceiveWindow();
}

TEST(PictureSender, AnOperatorAbortSendsTheAbortBlockOnceThenWaitsAndReturns) {
  TransferStation t;
  t.WriteFile("SAT.PIC", testing_support::NumberedPicture());
  t.Answer(SatHeader, Accept);
  t.AnswerModeSwitches();
  // The TNC holds CTS low after a few blocks; the operator presses a key, answers N.
  t.on_idle = [&] {
    // Past 600 bytes a few 128-character frames are out. The empty-keyboard check keeps the hook
    // from piling up keys while the first is still unread.
    if (t.line->written.size() > 600 && t.prompts == 0 && t.station.machine.keyboard.size() == 0) {
      t.line->cts = false;
      t.station.machine.keyboard.push(pc::keystroke_for_char('x'));
    }
    // CTS must rise again once the prompt has come, or the abort block could not leave.
    if (t.prompts > 0) t.line->cts = true;
  };
  AltF1(t);
  EXPECT_EQ(t.prompts, 1);
  const SentBlocks sent = ReadBlocks(t.line->written);
  ASSERT_FALSE(sent.blocks.empty());
  EXPECT_TRUE(sent.blocks.back().HoldsAbort());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.blocks.back().data.data()), 21),
            "~~/Abort from sender\r");
  int aborts = 0;
  for (const auto& b : sent.blocks) aborts += b.HoldsAbort() ? 1 : 0;
  EXPECT_EQ(aborts, 1);
  // About 2.5 s after the abort block, then the escape's silence.
  const std::string& w = t.line->written;
  const std::size_t escape = w.find("\x03\x03\x03");
  // sent_ticks runs parallel to written, one entry a byte. 90 ticks of about 55 ms are just under
  // 5 s, so roughly half of the gap is the escape's silence.
  EXPECT_EQ(t.sent_ticks[escape] - t.sent_ticks[escape - 1], 90u);
  EXPECT_NE(t.ReceiveWindow().find("SAT.PIC Aborted.|"), std::string::npos) << t.ReceiveWindow();
}

TEST(PictureSender, APortLostDuringTheSendingIsAnAbortNotASend) {
  TransferStation t;
  t.WriteFile("SAT.PIC", testing_support::NumberedPicture());
  t.Answer(SatHeader, Accept);
  t.AnswerModeSwitches();
  // The station's own handler is kept and called first, so tick recording and scripted replies go
  // on working.
  const auto script = t.line->on_written;
  t.line->on_written = [&, script](std::uint8_t byte) {
    script(byte);
    // The count of 2000 falls well inside the data phase, and equality makes the port fail just
    // once.
    if (t.line->written.size() == 2000) t.line->lose("device closed");
  };
  AltF1(t);
  EXPECT_EQ(t.prompts, 0);
  EXPECT_EQ(t.line->written.size(), 2000u);  // nothing written into the lost port
  EXPECT_NE(t.ReceiveWindow().find("SAT.PIC Aborted.|"), std::string::npos) << t.ReceiveWindow();
  EXPECT_EQ(t.ReceiveWindow().find("has been sent."), std::string::npos) << t.ReceiveWindow();
}

TEST(PictureSender, ATncThatNeverRaisesCtsCannotHoldTheHeader) {
  TransferStation t;
  t.WriteFile("SAT.PIC", testing_support::NumberedPicture());
  t.on_idle = [&] {
    // "CONV\r" and the first three header characters make 8, so CTS drops only when the header has
    // begun. Unlike in the operator's abort above, it is not raised again.
    if (t.line->written.size() > 8 && t.prompts == 0 && t.station.machine.keyboard.size() == 0) {
      t.line->cts = false;
      t.station.machine.keyboard.push(pc::keystroke_for_char('x'));
    }
  };
  AltF1(t);
  EXPECT_EQ(t.prompts, 1);
  // N during the header ends the command as a refusal: nothing but the header went out.
  EXPECT_TRUE(t.line->written.starts_with("CONV\r\r\r~~\\SAT.PIC"));
  EXPECT_EQ(t.line->written.find("TRANS"), std::string::npos);
}

}  // namespace
