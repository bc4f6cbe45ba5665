// The engine's own rules where the other end cannot lead it: time-outs, header
// faults, and what a receiver must refuse.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "yapp/header.hpp"
#include "yapp/receiver.hpp"
#include "yapp/sender.hpp"

namespace {

using yapp::Kind;
using yapp::Outcome;

// An in-memory file to send. An offset may equal the data's size, which reads nothing, but must
// not pass it, since the subtraction is unsigned and would wrap.
struct Source final : yapp::FileSource {
  std::string data;
  base::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> into) override {
    const std::size_t n = std::min<std::size_t>(into.size(), data.size() - offset);
    std::copy_n(data.data() + offset, n, into.data());
    return n;
  }
};

// Gives every header the same preset answer and records what the receiver does, so a test can
// check the stored bytes and whether the file was broken off.
struct Sink final : yapp::FileSink {
  yapp::HeaderAnswer answer;
  std::string data;
  bool interrupted = false;
  yapp::HeaderAnswer Open(const yapp::FileHeader&) override { return answer; }
  base::Status Write(std::string_view b) override {
    data.append(b);
    return {};
  }
  base::Status Close() override { return {}; }
  void Interrupted() override { interrupted = true; }
};

// Builds a header packet straight from raw body bytes, so odd headers can be fed without a sender.
std::string Header(std::string_view body) {
  return yapp::EncodeCounted(Kind::HD, body);
}
using namespace std::string_literals;

TEST(YappEngine, SiIsRepeatedThenTheSenderGivesUp) {
  Source source;
  yapp::Sender sender({"a", 0, std::nullopt}, source, {}, 0);
  std::string sent = sender.TakeOutput();
  // Nothing is ever fed back, so only the clock moves the sender on. Output is joined from before
  // and after the polls, so the check covers the total sent and not the moment of each repeat.
  for (std::uint64_t t = 0; t <= 60'000; t += 500) sender.Poll(t);
  sent += sender.TakeOutput();
  EXPECT_EQ(sent, "\x05\x01\x05\x01\x05\x01\x05\x01"s);  // SI and three repeats
  EXPECT_EQ(sender.Ending(), Outcome::Failed);
  EXPECT_TRUE(sender.Finished());
}

TEST(YappEngine, ASilentPeerCancelsAfterThePacketTimeAndTheCancelWaitEnds) {
  Sink sink;
  yapp::Receiver receiver(sink, {}, 0, true);
  // The literal is split because "\010" in one piece would be read as a single octal escape; two
  // pieces keep the NUL and the digits 10 apart.
  receiver.Feed(Header("f\0"s
                       "10\0"s),
                1000);
  receiver.Feed(yapp::EncodeData("abc", false), 2000);
  receiver.TakeOutput();
  // The packet time runs from the last packet, at 2000 ms: 120 s later is 122'000, and one
  // millisecond earlier the transfer must still be running.
  receiver.Poll(121'999);
  EXPECT_EQ(receiver.Ending(), Outcome::Running);
  receiver.Poll(122'000);
  EXPECT_EQ(receiver.TakeOutput(),
            yapp::EncodeCounted(Kind::CN, "no packet from the other station"));
  EXPECT_EQ(receiver.Ending(), Outcome::Failed);
  EXPECT_TRUE(sink.interrupted);
  EXPECT_FALSE(receiver.Finished());  // waiting for CA
  // The cancel went out at 122'000 and no CA came, so the wait for it ends 30 s later, at 152'000.
  receiver.Poll(152'000);
  EXPECT_TRUE(receiver.Finished());
}

TEST(YappEngine, TheReceiverCancelsDataPastTheAnnouncedSize) {
  Sink sink;
  yapp::Receiver receiver(sink, {}, 0, true);
  receiver.Feed(Header("f\0"s
                       "3\0"s) +
                    yapp::EncodeData("abcd", false),
                0);
  EXPECT_EQ(receiver.Ending(), Outcome::Failed);
  EXPECT_EQ(receiver.Reason(), "more data than announced");
  // The packet is refused whole: not even the three announced bytes of its four reach the sink.
  EXPECT_EQ(sink.data, "");
}

TEST(YappEngine, BadHeadersAreFaults) {
  const std::string bad[] = {
      "f\0"s
      "12"s,  // no NUL after the size
      "\0"s
      "12\0"s,  // empty name
      "f\0"s
      "1x\0"s,  // size not decimal
      "f\0"s
      "\0"s,  // empty size
      "f\0"s
      "1\0"s
      "00210000"s,  // date/time without its NUL
      "f\0"s
      "1\0"s
      "00210000\0x"s,  // something after the date/time
  };
  for (const std::string& body : bad) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(yapp::ParseHeaderBody(body).has_value());
  }
  const auto good = yapp::ParseHeaderBody(
      "LOG.TXT\0"s
      "1234\0"s
      "5a2b6c3d\0"s);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->size, 1234u);
  EXPECT_EQ(good->stamp, (yapp::DosStamp{0x5A2B, 0x6C3D}));
  // A malformed date is no date: the answer is then plain.
  EXPECT_FALSE(yapp::ParseHeaderBody("a\0"s
                                     "1\0"s
                                     "zz\0"s)
                   ->stamp.has_value());
}

TEST(YappEngine, DosStampsRoundTripAndOldDatesBecome1980) {
  std::tm t{};
  // DOS times hold seconds in steps of two, so the even 58 comes back unchanged where 59 could
  // not.
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 31, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 58;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  EXPECT_EQ(yapp::TimeFromStamp(yapp::StampFromTime(when)), when);
  // 0x0021 is month 1 shifted up five bits plus day 1, with year 0 standing for 1980, the earliest
  // date the format holds.
  EXPECT_EQ(yapp::StampFromTime(0), (yapp::DosStamp{0x0021, 0}));
  EXPECT_FALSE(yapp::TimeFromStamp({0x005E, 0}).has_value());  // 30 February 1980
}

TEST(YappEngine, ResumeAtTheEndSendsEofAtOnceAndBeyondItIsAFault) {
  Source source;
  source.data = "hello";
  {
    yapp::Sender sender({"h", 5, std::nullopt}, source, {}, 0);
    sender.Feed("\x06\x01"s, 0);
    sender.TakeOutput();
    // Offset 5 equals the file's size, so no data is left to send; 6 in the second block is the
    // first offset refused.
    sender.Feed(yapp::EncodeCounted(Kind::RE, yapp::EncodeResumeBody({5, false})), 0);
    sender.Poll(1);
    EXPECT_EQ(sender.TakeOutput(), "\x03\x01"s);
  }
  {
    yapp::Sender sender({"h", 5, std::nullopt}, source, {}, 0);
    sender.Feed("\x06\x01"s, 0);
    sender.Feed(yapp::EncodeCounted(Kind::RE, yapp::EncodeResumeBody({6, false})), 0);
    EXPECT_EQ(sender.Ending(), Outcome::Failed);
    EXPECT_EQ(sender.Reason(), "resume beyond the end of the file");
  }
}

TEST(YappEngine, CrossedCancelsAreAnsweredAndEnd) {
  Sink sink;
  yapp::Receiver receiver(sink, {}, 0, true);
  receiver.Cancel("operator", 0);
  receiver.TakeOutput();
  // A DT under way is ignored, then the other end's own CN gets its CA.
  receiver.Feed(yapp::EncodeData("x", false) + yapp::EncodeCounted(Kind::CN, "bye"), 10);
  EXPECT_EQ(receiver.TakeOutput(), "\x06\x05"s);
  EXPECT_TRUE(receiver.Finished());
  // Both sides cancelled, but ours came first and the outcome keeps it; the other end's CN also
  // ends the wait for a CA.
  EXPECT_EQ(receiver.Ending(), Outcome::CancelledByUs);
}

TEST(YappEngine, ChecksumOnlyForAHeaderWithDateAndTime) {
  for (const bool stamped : {false, true}) {
    Sink sink;
    yapp::Receiver receiver(sink, {}, 0, true);
    receiver.TakeOutput();
    receiver.Feed(Header(stamped ? "f\0"s
                                   "1\0"s
                                   "00210000\0"s
                                 : "f\0"s
                                   "1\0"s),
                  0);
    EXPECT_EQ(receiver.TakeOutput(), stamped ? "\x06\x06"s : "\x06\x02"s);
  }
}

}  // namespace
