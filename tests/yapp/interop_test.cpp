// Our YAPP engine against an independent end (tests/support/yapp_peer.py), both
// ways: the bytes must arrive exact, and both ends must agree on how it ended.

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/yapp_peer_process.hpp"
#include "yapp/receiver.hpp"
#include "yapp/sender.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::RunAgainstPeer;
using testing_support::YappPeerProcess;

// Adding i / 256 makes neighbouring 256-byte stretches differ: byte 0 is 0 and byte 256 is 1793 &
// 0xFF = 1. A block lost, doubled or swapped therefore shows in a comparison, which a plain
// repeating pattern could hide.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

struct MemorySource final : yapp::FileSource {
  explicit MemorySource(std::string bytes) : data(std::move(bytes)) {}
  base::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> into) override {
    const std::size_t n = std::min<std::size_t>(into.size(), data.size() - offset);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    return n;
  }
  std::string data;
};

struct MemorySink final : yapp::FileSink {
  yapp::HeaderAnswer Open(const yapp::FileHeader& h) override {
    header = h;
    ++opened;
    // Without held bytes the default answer lets the file start from nothing. With them the sink
    // asks for a resume at their length and starts data with them, so the bytes written later land
    // behind them and data ends up as the whole file.
    if (held.empty()) return {};
    data = held;
    return {yapp::HeaderAnswer::Action::Resume, held.size(), {}};
  }
  base::Status Write(std::string_view bytes) override {
    data.append(bytes);
    return {};
  }
  base::Status Close() override {
    closed = true;
    return {};
  }
  void Interrupted() override { interrupted = true; }

  std::string held;  // what a resume starts from
  std::string data;
  yapp::FileHeader header;
  int opened = 0;
  bool closed = false;
  bool interrupted = false;
};

class YappInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's folder;
    // clearing it first removes what a broken-off run with the same id left.
    folder_ = fs::temp_directory_path() /
              ("yapp_interop_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string PeerFile(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path WritePeerFile(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // path goes to the peer process.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return folder_ / name;
  }

  fs::path folder_;
};

struct SizeCase {
  std::size_t size;
  bool checksum;
  // Applies only when our side sends; the receiving test never passes it on.
  std::size_t our_chunk;
};

// Sizes on both sides of a block's edge: empty, one byte, exactly one block, and one byte more,
// which leaves a second block of 1. With 250-byte chunks 102400 makes 409 full blocks and one of
// 150; with 256 it makes exactly 400.
const SizeCase Sizes[] = {
    {0, false, 250},   {1, false, 250},     {250, false, 250},    {251, false, 250},
    {256, false, 256}, {257, false, 256},   {102400, false, 250}, {0, true, 250},
    {1, true, 250},    {250, true, 250},    {251, true, 250},     {256, true, 256},
    {257, true, 256},  {102400, true, 256},
};

std::string Describe(const SizeCase& c) {
  return std::to_string(c.size) + (c.checksum ? " bytes, checksummed" : " bytes, plain");
}

TEST_F(YappInterop, OurSenderToTheOtherEndArrivesExact) {
  for (const SizeCase& c : Sizes) {
    SCOPED_TRACE(Describe(c));
    // Each case receives under the same name, so the folder is emptied first; a file left from the
    // case before must not stand in for this one.
    fs::remove_all(folder_ / "in");
    fs::create_directories(folder_ / "in");
    const std::string bytes = Pattern(c.size);
    MemorySource source(bytes);
    yapp::SendOptions options;
    options.data_bytes = c.our_chunk;
    yapp::Sender sender({"test.bin", bytes.size(), yapp::StampFromTime(1'700'000'000)}, source,
                        options, 0);
    std::vector<std::string> args{"receive", (folder_ / "in").string()};
    // The checksum is the receiver's choice, so here it is asked of the peer and the sender has to
    // follow; ChecksumMode() shows whether it did.
    if (c.checksum) args.push_back("--checksum");
    YappPeerProcess peer(args);
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(RunAgainstPeer(sender, peer)) << peer.ResultLine();
    EXPECT_EQ(sender.Ending(), yapp::Outcome::Done) << sender.Reason();
    EXPECT_EQ(sender.ChecksumMode(), c.checksum);
    EXPECT_EQ(peer.ResultLine(),
              "done test.bin:" + std::to_string(c.size) + (c.checksum ? ":checksum" : ":plain"));
    std::ifstream in(folder_ / "in" / "test.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    // The date and time went over in the header and the other end applied them.
    const auto stamped =
        std::chrono::file_clock::to_sys(fs::last_write_time(folder_ / "in" / "test.bin"));
    // The time is an even second, so the DOS stamp's two-second steps carry it exactly.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(stamped.time_since_epoch()).count(),
              1'700'000'000);
  }
}

TEST_F(YappInterop, TheOtherEndsSenderToOurReceiverArrivesExact) {
  for (const SizeCase& c : Sizes) {
    SCOPED_TRACE(Describe(c));
    const std::string bytes = Pattern(c.size);
    const fs::path file = WritePeerFile("peer.bin", bytes);
    MemorySink sink;
    yapp::ReceiveOptions options;
    // Here our receiver makes the choice. The peer sends a date and time by default, which the
    // checksum reply depends on.
    options.want_checksum = c.checksum;
    yapp::Receiver receiver(sink, options, 0, false);
    YappPeerProcess peer({"send", file.string()});
    ASSERT_TRUE(RunAgainstPeer(receiver, peer)) << peer.ResultLine();
    EXPECT_EQ(receiver.Ending(), yapp::Outcome::Done) << receiver.Reason();
    EXPECT_EQ(peer.ResultLine(), c.checksum ? "done checksum" : "done plain");
    EXPECT_EQ(sink.header.name, "peer.bin");
    EXPECT_EQ(sink.header.size, c.size);
    EXPECT_TRUE(sink.header.stamp.has_value());
    EXPECT_TRUE(sink.closed);
    EXPECT_FALSE(sink.interrupted);
    EXPECT_EQ(sink.data, bytes);
    EXPECT_EQ(receiver.FilesDone(), 1);
  }
}

TEST_F(YappInterop, AHeaderWithoutDateAndTimeIsAnsweredPlainly) {
  const std::string bytes = Pattern(600);
  MemorySink sink;
  yapp::Receiver receiver(sink, {}, 0, false);
  YappPeerProcess peer({"send", WritePeerFile("old.txt", bytes).string(), "--no-stamp"});
  ASSERT_TRUE(RunAgainstPeer(receiver, peer));
  EXPECT_EQ(peer.ResultLine(), "done plain");
  // The default options do ask for a checksum when the header has a stamp, so --no-stamp alone is
  // what makes this transfer plain.
  EXPECT_FALSE(receiver.ChecksumMode());
  EXPECT_EQ(sink.data, bytes);
}

TEST_F(YappInterop, OurReceiverResumesFromTheMiddle) {
  for (const bool checksum : {false, true}) {
    SCOPED_TRACE(checksum ? "checksummed" : "plain");
    const std::string bytes = Pattern(5000);
    MemorySink sink;
    // 2345 is a multiple of neither 250 nor 256 (9 * 256 = 2304, 41 more), so the resume falls
    // inside what would have been a block.
    sink.held = bytes.substr(0, 2345);
    yapp::ReceiveOptions options;
    options.want_checksum = checksum;
    yapp::Receiver receiver(sink, options, 0, false);
    YappPeerProcess peer({"send", WritePeerFile("half.bin", bytes).string()});
    ASSERT_TRUE(RunAgainstPeer(receiver, peer));
    EXPECT_EQ(receiver.Ending(), yapp::Outcome::Done);
    EXPECT_EQ(receiver.ResumedFrom(), 2345u);
    EXPECT_EQ(peer.ResultLine(), checksum ? "done checksum" : "done plain");
    // The sink's data began with the held bytes, so equality with the full pattern shows that the
    // resumed part joins without gap or overlap.
    EXPECT_EQ(sink.data, bytes);
  }
}

TEST_F(YappInterop, OurSenderResumesWhereTheOtherEndStopped) {
  for (const bool checksum : {false, true}) {
    SCOPED_TRACE(checksum ? "checksummed" : "plain");
    fs::remove_all(folder_ / "in");
    fs::create_directories(folder_ / "in");
    const std::string bytes = Pattern(5000);
    // The peer must find this under the header's name, so both say half.bin; the temporary stream
    // has closed the 3001 bytes before the peer starts.
    std::ofstream(folder_ / "in" / "half.bin", std::ios::binary) << bytes.substr(0, 3001);
    MemorySource source(bytes);
    // The stamp is needed for the checksummed round: without a date and time the answer is plain.
    yapp::Sender sender({"half.bin", bytes.size(), yapp::StampFromTime(1'700'000'000)}, source, {},
                        0);
    std::vector<std::string> args{"receive", (folder_ / "in").string(), "--resume"};
    if (checksum) args.push_back("--checksum");
    YappPeerProcess peer(args);
    ASSERT_TRUE(RunAgainstPeer(sender, peer));
    EXPECT_EQ(sender.Ending(), yapp::Outcome::Done);
    EXPECT_EQ(sender.ResumedFrom(), 3001u);
    EXPECT_EQ(sender.ChecksumMode(), checksum);
    std::ifstream in(folder_ / "in" / "half.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  }
}

TEST_F(YappInterop, ACancelFromTheOtherEndIsAnsweredAndItsReasonKept) {
  // The other end receiving, then sending.
  {
    fs::create_directories(folder_ / "in");
    MemorySource source(Pattern(50000));
    yapp::Sender sender({"big.bin", 50000, std::nullopt}, source, {}, 0);
    YappPeerProcess peer({"receive", (folder_ / "in").string(), "--cancel-after", "1000"});
    ASSERT_TRUE(RunAgainstPeer(sender, peer));
    EXPECT_EQ(sender.Ending(), yapp::Outcome::CancelledByPeer);
    EXPECT_EQ(sender.Reason(), "stopped by the test");
    EXPECT_EQ(peer.ResultLine(), "cancelled stopped by the test");
  }
  {
    MemorySink sink;
    yapp::Receiver receiver(sink, {}, 0, false);
    // 2560 is ten blocks of 256 bytes, so the cancel falls on a block's edge and the sink must
    // hold exactly those bytes, kept although the transfer was broken off.
    YappPeerProcess peer(
        {"send", WritePeerFile("big.bin", Pattern(50000)).string(), "--cancel-after", "2560"});
    ASSERT_TRUE(RunAgainstPeer(receiver, peer));
    EXPECT_EQ(receiver.Ending(), yapp::Outcome::CancelledByPeer);
    EXPECT_EQ(receiver.Reason(), "stopped by the test");
    EXPECT_EQ(peer.ResultLine(), "cancelled stopped by the test");
    EXPECT_TRUE(sink.interrupted);
    EXPECT_EQ(sink.data, Pattern(50000).substr(0, 2560));
  }
}

TEST_F(YappInterop, OurCancelWaitsForTheOtherEndsAcknowledgement) {
  {
    fs::create_directories(folder_ / "in");
    MemorySource source(Pattern(80000));
    yapp::Sender sender({"big.bin", 80000, std::nullopt}, source, {}, 0);
    YappPeerProcess peer({"receive", (folder_ / "in").string()});
    ASSERT_TRUE(RunAgainstPeer(sender, peer, [&](std::uint64_t now) {
      // The position moves by whole blocks and may step over 5000 without landing on it, hence >=.
      // The file is much longer, so the cancel falls in mid-transfer.
      if (sender.Position() >= 5000) sender.Cancel("operator", now);
    }));
    EXPECT_EQ(sender.Ending(), yapp::Outcome::CancelledByUs);
    EXPECT_EQ(peer.ResultLine(), "peer-cancelled operator");
  }
  {
    MemorySink sink;
    yapp::Receiver receiver(sink, {}, 0, false);
    YappPeerProcess peer({"send", WritePeerFile("big.bin", Pattern(80000)).string()});
    ASSERT_TRUE(RunAgainstPeer(receiver, peer, [&](std::uint64_t now) {
      if (receiver.Stored() >= 5000) receiver.Cancel("operator", now);
    }));
    EXPECT_EQ(receiver.Ending(), yapp::Outcome::CancelledByUs);
    EXPECT_EQ(peer.ResultLine(), "peer-cancelled operator");
    EXPECT_TRUE(sink.interrupted);
  }
}

TEST_F(YappInterop, ACorruptedChecksumCancelsAndKeepsTheGoodPart) {
  const std::string bytes = Pattern(3000);
  MemorySink sink;
  yapp::Receiver receiver(sink, {}, 0, false);
  // Blocks are counted from 0 here: 0 to 2 arrive good, number 3 is damaged, and the sink keeps 3
  // * 256 = 768 bytes. Default options and the peer's stamp put the transfer in checksum mode,
  // without which there would be no checksum to fail.
  YappPeerProcess peer({"send", WritePeerFile("bad.bin", bytes).string(), "--corrupt-dt", "3"});
  ASSERT_TRUE(RunAgainstPeer(receiver, peer));
  EXPECT_EQ(receiver.Ending(), yapp::Outcome::Failed);
  EXPECT_EQ(receiver.Reason(), "checksum error");
  EXPECT_EQ(peer.ResultLine(), "peer-cancelled checksum error");
  EXPECT_TRUE(sink.interrupted);
  EXPECT_EQ(sink.data, bytes.substr(0, 3 * 256));
}

TEST_F(YappInterop, ARefusalEndsTheSender) {
  MemorySource source(Pattern(10));
  yapp::Sender sender({"x.bin", 10, std::nullopt}, source, {}, 0);
  YappPeerProcess peer({"receive", folder_.string(), "--refuse"});
  ASSERT_TRUE(RunAgainstPeer(sender, peer));
  // A refusal has its own outcome, apart from Failed and from a cancel by the peer.
  EXPECT_EQ(sender.Ending(), yapp::Outcome::Refused);
  EXPECT_EQ(sender.Reason(), "no room");
}

}  // namespace
