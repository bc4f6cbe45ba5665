// The picture transfer under faults, end to end: kestra in tmux on tncsim's
// ptys or RFC 2217 ports, with bytes lost or changed on the way, the device
// taken away in the middle, or a far station (played by the test on tncsim's
// other pty, with the protocol's own texts) that goes silent at each stage.
// Each case states what the operator sees, and that nothing is left on disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "picture/picture_stream.hpp"
#include "tests/pc/serial/line_test_support.hpp"
#include "tests/support/free_ports.hpp"
#include "tests/support/tmux_fixture.hpp"
#include "tests/support/tmux_server.hpp"
#include "tests/support/transfer_picture.hpp"
#include "tnc/transfer/block_frame.hpp"
#include "tnc/transfer/transfer_header.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;
using testing_support::Count;
using testing_support::TransferPicture;

void Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Names in the folder that a transfer may leave behind: its temporary files and
// the announced name.
std::vector<std::string> Leftovers(const fs::path& dir, const std::string& announced) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("~KRX") || name == announced) found.push_back(name);
  }
  return found;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

// The far station, played by the test on a pty of tncsim's: what it writes is
// what that station's kestra would write to its TNC.
class FarStation {
 public:
  explicit FarStation(const fs::path& pty) {
    fd_ = open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios mode{};
    tcgetattr(fd_, &mode);
    cfmakeraw(&mode);
    tcsetattr(fd_, TCSANOW, &mode);
  }
  ~FarStation() {
    if (fd_ >= 0) close(fd_);
  }
  FarStation(const FarStation&) = delete;
  FarStation& operator=(const FarStation&) = delete;

  bool ok() const { return fd_ >= 0; }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else {
        pollfd entry{fd_, POLLOUT, 0};
        poll(&entry, 1, 50);
      }
    }
  }
  // Waits until part arrives after what the last Hears found.
  ::testing::AssertionResult Hears(std::string_view part, seconds timeout = seconds(15)) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      Read();
      const std::size_t at = heard_.find(part, from_);
      if (at != std::string::npos) {
        from_ = at + part.size();
        return ::testing::AssertionSuccess();
      }
      if (Clock::now() > end) break;
      Pause(20);
    }
    return ::testing::AssertionFailure()
           << "the far station never heard \"" << part << "\"; after the last match it heard \""
           << heard_.substr(from_) << "\"";
  }
  // Everything heard that the last Hears did not match, and forgets it.
  std::string Rest() {
    Read();
    std::string rest = heard_.substr(from_);
    from_ = heard_.size();
    return rest;
  }

  // Its TNC from converse into transparent mode, as EnterTransparentMode does.
  ::testing::AssertionResult GoTransparent() {
    Write("\x03\r");
    if (auto prompt = Hears("cmd:"); !prompt) return prompt;
    Write("TRANS\r");
    Pause(300);
    return ::testing::AssertionSuccess();
  }
  // And back: a silence, three command characters, the prompt, CONV.
  ::testing::AssertionResult BackToConverse() {
    Pause(1200);
    Write("\x03\x03\x03");
    if (auto prompt = Hears("cmd:"); !prompt) return prompt;
    Write("CONV\r");
    Pause(300);
    return ::testing::AssertionSuccess();
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      heard_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  int fd_ = -1;
  std::string heard_;
  std::size_t from_ = 0;
};

class TransferFaults : public testing_support::TmuxFixture {
 protected:
  void SetUp() override {
    if (!StartTmux("kxf", {"kestra", "tncsim"})) return;
    kestra = Program("kestra");
    tncsim = Program("tncsim");
    ptys = dir / "ptys";
    rfc2217_port = testing_support::FreeListenPorts(2);  // TNC 1's, then TNC 2's
    ASSERT_GT(rfc2217_port, 0);
  }

  std::string Rfc2217(int tnc) const {
    return "rfc2217://127.0.0.1:" + std::to_string(rfc2217_port + tnc - 1);
  }
  std::string Pty(int tnc) const { return (ptys / ("tnc" + std::to_string(tnc))).string(); }

  // tncsim with its options; its process id.
  int StartSim(const std::string& options) {
    fs::remove(ptys / "tnc1");
    fs::remove(ptys / "tnc2");
    EXPECT_TRUE(tmux->Start("sim", "exec " + tncsim.string() + " --pty-dir " + ptys.string() +
                                       " --rfc2217-port " + std::to_string(rfc2217_port) + " " +
                                       options));
    for (int attempt = 0; attempt < 200 && !fs::exists(ptys / "tnc2"); ++attempt) Pause(50);
    EXPECT_TRUE(tmux->WaitFor("sim", "Ready"));
    return PanePid("sim");
  }
  int PanePid(const std::string& session) {
    const std::string pid = testing_support::Shell("tmux -S " + (dir / "socket").string() +
                                                   " display -p -t " + session + " '#{pane_pid}'");
    return pid.empty() ? 0 : std::stoi(pid);
  }
  // A kestra in its own folder dir/station on port com3, showing the TNC's prompt.
  void StartKestra(const std::string& station, const std::string& com3) {
    fs::create_directories(dir / station);
    ASSERT_TRUE(tmux->Start(station, "cd " + (dir / station).string() + " && exec " +
                                         kestra.string() + " --display tty --com3 " + com3));
    ASSERT_TRUE(tmux->WaitFor(station, "COM3: " + com3));
    Keys(station, "Enter");
    ASSERT_TRUE(tmux->WaitFor(station, "cmd:"));
  }
  // Station a calls N0CALL-2, TNC 2.
  void Connect() {
    Keys("a", "CONNECT Space N0CALL-2 Enter");
    ASSERT_TRUE(tmux->WaitFor("a", "CONNECTED to"));
  }
  void Keys(const std::string& station, const std::string& keys) {
    ASSERT_TRUE(tmux->Send(station, keys));
  }
  ::testing::AssertionResult Shows(const std::string& station, const std::string& part,
                                   seconds timeout = seconds(20)) {
    const auto end = Clock::now() + timeout;
    std::string screen;
    while (Clock::now() < end) {
      screen = tmux->Screen(station);
      if (Count(screen, part) > 0) return ::testing::AssertionSuccess();
      Pause(100);
    }
    return ::testing::AssertionFailure() << "no \"" << part << "\" on " << station << ":\n"
                                         << screen;
  }
  ::testing::AssertionResult Gone(const std::string& station, const std::string& part,
                                  seconds timeout = seconds(20)) {
    const auto end = Clock::now() + timeout;
    std::string screen;
    while (Clock::now() < end) {
      screen = tmux->Screen(station);
      if (Count(screen, part) == 0) return ::testing::AssertionSuccess();
      Pause(100);
    }
    return ::testing::AssertionFailure() << "\"" << part << "\" stays on " << station << ":\n"
                                         << screen;
  }
  // Alt-F1 on the station, the picture chosen as name and sent under that name.
  void AltF1(const std::string& station, const std::string& name, const std::string& pix) {
    { std::ofstream(dir / station / name, std::ios::binary) << pix; }
    Keys(station, "M-F1");
    ASSERT_TRUE(tmux->WaitFor(station, "Mask :"));
    Keys(station, "'" + name + "' Enter");
    ASSERT_TRUE(tmux->WaitFor(station, "Highlight Filename"));
    Keys(station, "Enter");
    ASSERT_TRUE(tmux->WaitFor(station, "Send fild as :"));
    Keys(station, "Enter");
  }
  // A key during a wait, and N at the operator's prompt.
  void Interrupt(const std::string& station) {
    Keys(station, "x");
    ASSERT_TRUE(Shows(station, "Continue Y/N :"));
    Keys(station, "N");
  }
  // The same while the picture is on the screen: the prompt's text lands in the
  // graphics memory, as on the PC, and shows as dots, so the operator answers blind.
  void InterruptInGraphics(const std::string& station) {
    Keys(station, "x");
    Pause(700);
    Keys(station, "N");
  }
  // Typing a line goes out through the station's TNC to the far side.
  void TypedLineReaches(const std::string& station, FarStation& far, const std::string& word) {
    Keys(station, word + " Enter");
    ASSERT_TRUE(far.Hears(word + "\r"));
  }

  fs::path kestra;
  fs::path tncsim;
  fs::path ptys;
  int rfc2217_port = 0;
};

// The receiving program itself is ended (SIGTERM, as a shutdown sends it) while
// the picture arrives: it exits as on Alt-Q, and takes its temporary file with it.
TEST_F(TransferFaults, AReceiverEndedMidTransferLeavesNoFile) {
  ASSERT_GT(StartSim("--no-pacing --air-rate 1500"), 0);
  StartKestra("a", Pty(1));
  StartKestra("b", Pty(2));
  Connect();
  AltF1("a", "ENDED.PIC", TransferPicture(2));
  ASSERT_TRUE(Shows("a", "134 blocks sent."));
  ASSERT_FALSE(Leftovers(dir / "b", "ENDED.PIC").empty()) << "b is not receiving";
  const int b = PanePid("b");
  ASSERT_GT(b, 0);
  ASSERT_EQ(kill(b, SIGTERM), 0);
  for (int attempt = 0; attempt < 100 && tmux->Running("b"); ++attempt) Pause(100);
  ASSERT_FALSE(tmux->Running("b")) << "SIGTERM did not end kestra";
  EXPECT_EQ(Leftovers(dir / "b", "ENDED.PIC"), std::vector<std::string>{})
      << Joined(Leftovers(dir / "b", "ENDED.PIC"));
}

// Faults of tncsim's, with two kestra on its ptys sending each other a picture.
// Whatever a fault does to a transfer, the operator is told the truth: a stored
// picture that differs from the one sent is never a clean capture (its final
// line counts bad blocks), a station left waiting for bytes that were lost is
// freed by a key and N, and an aborted transfer leaves no file under the name and
// no temporary file.
struct Fault {
  const char* name;
  const char* options;
  // The fault cannot change the stored picture; otherwise at these rates it
  // damages at least one of the two transfers.
  bool arrives_whole;
};
void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.options;
}

class LineFaults : public TransferFaults, public ::testing::WithParamInterface<Fault> {
 protected:
  enum class Outcome { stored, aborted, not_accepted };

  // from sends name to to with Alt-F1; the transfer is driven to its end as the
  // operators would.
  Outcome SendUnderFaults(const std::string& from, const std::string& to, const std::string& name,
                          const std::string& pix) {
    AltF1(from, name, pix);
    if (HasFatalFailure()) return Outcome::not_accepted;
    if (!Shows(from, "other end ... ACK", seconds(15))) {
      // The request or its answer was damaged or lost: the sender waits for an answer.
      Interrupt(from);
      EXPECT_TRUE(WindowCloses(from));
      // The receiver may have accepted, and waits for blocks that never come.
      if (!Leftovers(dir / to, name).empty()) EndTheBlockWait(to);
      return Outcome::not_accepted;
    }
    EXPECT_TRUE(Shows(from, name + " has been sent.", seconds(60)));
    const auto end = Clock::now() + seconds(10);
    while (Clock::now() < end) {
      const std::string screen = tmux->Screen(to);
      if (Count(screen, "bytes received to " + name) > 0) return Outcome::stored;
      if (Count(screen, "File aborted and removed from disk...") > 0) return Outcome::aborted;
      Pause(200);
    }
    // Bytes were lost: the receiver waits for the rest of a block, or for blocks,
    // that never come.
    EndTheBlockWait(to);
    return Outcome::aborted;
  }
  void EndTheBlockWait(const std::string& station) {
    InterruptInGraphics(station);
    EXPECT_TRUE(Shows(station, "File aborted and removed from disk..."));
  }
  ::testing::AssertionResult WindowCloses(const std::string& station) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Count(tmux->Screen(station), "A U T O") == 0) return ::testing::AssertionSuccess();
      Pause(100);
    }
    return ::testing::AssertionFailure() << "the transfer window stayed:\n"
                                         << tmux->Screen(station);
  }
};

TEST_P(LineFaults, NoStationClaimsACleanCaptureItDidNotMake) {
  const Fault& fault = GetParam();
  ASSERT_GT(StartSim(std::string("--no-pacing ") + fault.options), 0);
  StartKestra("a", Pty(1));
  StartKestra("b", Pty(2));
  Connect();
  struct Run {
    const char* from;
    const char* to;
    const char* name;
    int seed;
  };
  int damaged = 0;
  for (const Run run : {Run{"a", "b", "THERE.PIC", 5}, Run{"b", "a", "HOME.PIC", 11}}) {
    SCOPED_TRACE(std::string(run.from) + " to " + run.to);
    const std::string pix = TransferPicture(run.seed);
    const Outcome outcome = SendUnderFaults(run.from, run.to, run.name, pix);
    ASSERT_FALSE(HasFatalFailure());
    const fs::path stored = dir / run.to / run.name;
    const std::string screen = tmux->Screen(run.to);
    // What the receiving operator was told, for the test's log.
    std::string told;
    for (const char* text : {"bytes received to ", "File aborted and removed from disk..."}) {
      if (const std::size_t at = screen.find(text); at != std::string::npos) {
        const std::size_t start = screen.rfind('\n', at) + 1;
        told = screen.substr(start, screen.find('\n', at) - start);
      }
    }
    std::printf("%s, %s to %s: %s; %s\n", fault.name, run.from, run.to,
                outcome == Outcome::stored    ? "stored"
                : outcome == Outcome::aborted ? "aborted"
                                              : "not accepted",
                told.c_str());
    if (outcome == Outcome::stored) {
      const bool same = testing_support::ReadWholeFile(stored) == pix;
      damaged += same ? 0 : 1;
      EXPECT_TRUE(same || !fault.arrives_whole) << "the stored picture differs";
      // A damaged picture is never reported as a clean one.
      EXPECT_TRUE(same || Count(screen, " bad blocks") > 0) << screen;
      EXPECT_EQ(Leftovers(dir / run.to, run.name), std::vector<std::string>{run.name});
    } else {
      ++damaged;
      EXPECT_FALSE(fault.arrives_whole) << "a fault that loses nothing ended the transfer";
      EXPECT_EQ(Leftovers(dir / run.to, run.name), std::vector<std::string>{})
          << Joined(Leftovers(dir / run.to, run.name));
    }
    // Neither station is left in a transfer.
    for (const char* station : {"a", "b"}) EXPECT_TRUE(WindowCloses(station));
  }
  EXPECT_TRUE(fault.arrives_whole || damaged > 0) << "the fault did nothing here";
}

INSTANTIATE_TEST_SUITE_P(
    Tncsim, LineFaults,
    ::testing::Values(Fault{"SerialCorruption", "--serial-corruption-rate 0.001 --seed 5", false},
                      Fault{"SerialLoss", "--serial-loss-rate 0.001 --seed 5", false},
                      Fault{"AirLossRetried",
                            "--air-loss-rate 0.3 --air-retry-ms 20 --air-retries 50 --seed 5",
                            true},
                      Fault{"AirLossBreaksTheLink",
                            "--air-loss-rate 0.08 --air-retry-ms 20 --air-retries 1 --seed 5",
                            false}),
    [](const ::testing::TestParamInfo<Fault>& fault) { return std::string(fault.param.name); });

// The device goes away while a picture travels from a to b (tncsim killed: its
// ptys close, or its RFC 2217 server goes), both stations on the kind of port
// given. Each station ends its transfer by itself: the receiver with "File aborted
// and removed from disk..." and no temporary file, the sender (whose TNC had
// taken every block) its way back to converse mode with "LOST.PIC has been
// sent.", and each says once that COM3 is not open. Once tncsim is
// back, F3 opens the port again and the TNC answers.
class DeviceLost : public TransferFaults, public ::testing::WithParamInterface<bool> {
 protected:
  bool OnRfc2217() const { return GetParam(); }
  std::string Port(int tnc) const { return OnRfc2217() ? Rfc2217(tnc) : Pty(tnc); }
};

TEST_P(DeviceLost, MidTransferBothEndsAbortOnceAndReopenAfterF3) {
  // Slow air, so the picture takes some seconds to cross.
  const int sim = StartSim("--no-pacing --air-rate 1500");
  ASSERT_GT(sim, 0);
  StartKestra("a", Port(1));
  StartKestra("b", Port(2));
  Connect();
  ASSERT_TRUE(tmux->WaitFor("b", "CONNECTED to"));
  AltF1("a", "LOST.PIC", TransferPicture(4));
  // The sender's TNC takes the picture faster than the air carries it: a is on
  // its way back to converse mode while b is still receiving.
  ASSERT_TRUE(Shows("a", "134 blocks sent."));
  ASSERT_FALSE(Leftovers(dir / "b", "LOST.PIC").empty()) << "b is not receiving";
  ASSERT_EQ(Count(tmux->Screen("b"), "bytes received to"), 0u) << "b was done already";
  ASSERT_EQ(kill(sim, SIGKILL), 0);
  // A device that goes takes its name with it; a killed tncsim leaves its links,
  // which would soon lead to other programs' ptys.
  fs::remove(ptys / "tnc1");
  fs::remove(ptys / "tnc2");

  ASSERT_TRUE(Shows("b", "File aborted and removed from disk..."));
  ASSERT_TRUE(Shows("a", "LOST.PIC has been sent."));
  for (const char* station : {"a", "b"}) {
    ASSERT_TRUE(Shows(station, "COM3 is not open"));
  }
  EXPECT_EQ(Leftovers(dir / "b", "LOST.PIC"), std::vector<std::string>{})
      << Joined(Leftovers(dir / "b", "LOST.PIC"));
  EXPECT_EQ(Count(tmux->Screen("b"), "bytes received to"), 0u);
  Pause(2500);  // many passes of the converse loop, and the line's own retries
  for (const char* station : {"a", "b"}) {
    const std::string screen = tmux->Screen(station);
    EXPECT_EQ(Count(screen, "COM3 is not open"), 1u) << station << ":\n" << screen;
  }

  ASSERT_GT(StartSim("--no-pacing"), 0);
  for (const char* station : {"a", "b"}) {
    SCOPED_TRACE(station);
    ASSERT_TRUE(Shows(station, "COM3 is back"));
    Keys(station, "F3");
    ASSERT_TRUE(tmux->WaitFor(station, "Baud Rate Table"));
    Keys(station, "Enter Enter Enter Enter Enter");
    // The prompts are counted once the dialog has gone and before the TNC is
    // asked for one more: a prompt that came first would not count as new.
    ASSERT_TRUE(Gone(station, "Baud Rate Table"));
    const std::size_t prompts = Count(tmux->Screen(station), "cmd:");
    Keys(station, "Enter");
    ASSERT_TRUE(tmux->WaitFor(station, "cmd:", prompts + 1));
  }
}

// The far station, on tncsim's other pty, is played by the test: kestra a on
// TNC 1 is connected to it.
class SilentPeer : public TransferFaults {
 protected:
  void SetUp() override {
    TransferFaults::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_GT(StartSim("--no-pacing"), 0);
    StartKestra("a", Pty(1));
    far.emplace(ptys / "tnc2");
    ASSERT_TRUE(far->ok());
    // Its TNC's prompt shows the far station's line works both ways.
    far->Write("\r");
    ASSERT_TRUE(far->Hears("cmd:"));
    Connect();
    ASSERT_TRUE(far->Hears("CONNECTED to N0CALL-1"));
  }
  std::optional<FarStation> far;
};

// Our station receiving: the far station's request is accepted, its TNC goes
// transparent, and it sends the picture up to a stage and then nothing more. The
// operator's key and N end the wait at each stage: the far station gets the raw
// abort text and then the "aborted" closing lines, the screen ends with "File
// aborted and removed from disk...", no file is left, and typing goes out again.
TEST_F(SilentPeer, ReceivingTheOperatorEndsTheWaitAtEveryStage) {
  const std::string pix = TransferPicture(6);
  const picture::PictureStream stream = picture::picture_stream(picture::PictureView(
      reinterpret_cast<const std::uint8_t*>(pix.data()), picture::picture_bytes));
  std::string frames;
  for (std::size_t at = 0; at + 120 <= stream.size(); at += 120) {
    tnc::transfer::BlockBuffer block;
    block.Assign(std::string_view(reinterpret_cast<const char*>(stream.data() + at), 120));
    frames += tnc::transfer::FrameBlock(block);
  }
  constexpr std::size_t block = 6 + 1 + 120 + 1;
  struct Stage {
    const char* name;
    std::string sent;  // what the far station sends in transparent mode
  };
  const std::vector<Stage> stages = {
      {"before the first block", ""},
      {"after five blocks", frames.substr(0, 5 * block)},
      {"within a block's data", frames.substr(0, 5 * block + 7 + 60)},
      {"after a preamble", frames.substr(0, 5 * block + 6)},
  };
  int round = 0;
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    const std::string closing_lines = std::to_string(++round);
    far->Write(tnc::transfer::PictureHeader("SILENT.PIC").Bytes());
    ASSERT_TRUE(far->Hears("\r\r" + std::string(tnc::transfer::AcceptReply) + "\r"));
    ASSERT_TRUE(far->GoTransparent());
    far->Write(stage.sent);
    Pause(1000);  // the picture so far is on a's screen
    ASSERT_FALSE(Leftovers(dir / "a", "SILENT.PIC").empty()) << "a is not receiving";
    InterruptInGraphics("a");
    ASSERT_TRUE(far->Hears(tnc::transfer::ReceiverAbortText));
    ASSERT_TRUE(far->Hears(std::string(tnc::transfer::AbortClosing) + "\r" +
                           std::string(tnc::transfer::RemovedClosing) + "\r"));
    ASSERT_TRUE(Shows("a", "File aborted and removed from disk..."));
    EXPECT_EQ(Leftovers(dir / "a", "SILENT.PIC"), std::vector<std::string>{})
        << Joined(Leftovers(dir / "a", "SILENT.PIC"));
    ASSERT_TRUE(far->BackToConverse());
    TypedLineReaches("a", *far, "again" + closing_lines);
  }
}

// Our station sending: after the request the far station answers up to a stage
// and then nothing more. While a's transfer window waits for the answer, the
// operator's key and N end the wait with "NAK" and what had arrived of the
// reply in the receive window; no block went out, the TNC never left converse
// mode, so typing goes out again. An acceptance followed by silence needs no
// operator: the sender does not wait for the receiver after the blocks.
TEST_F(SilentPeer, SendingTheOperatorEndsTheWaitForTheAnswer) {
  struct Stage {
    const char* name;
    std::string reply;    // what the far station sends
    bool transparent;     // sent in transparent mode (no line end holds it back)
    std::string a_shows;  // on a's screen once the reply is in
  };
  const std::vector<Stage> stages = {
      {"no answer", "", false, " Waiting for response from other end ... "},
      {"an answer cut off", "\r\r~~\\You may", true, " Waiting for response from other end ... "},
      {"an invalid response", "\r\r~~?What\r", false, "? invalid response."},
  };
  const std::string header = tnc::transfer::PictureHeader("SILENT.PIC").Text() + "\r";
  int round = 0;
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    const std::string word = "again" + std::to_string(++round);
    AltF1("a", "SILENT.PIC", TransferPicture(8));
    ASSERT_TRUE(far->Hears(header));
    if (stage.transparent) {
      ASSERT_TRUE(far->GoTransparent());
    }
    far->Write(stage.reply);
    ASSERT_TRUE(Shows("a", stage.a_shows));
    Interrupt("a");
    for (int attempt = 0; attempt < 100 && Count(tmux->Screen("a"), "A U T O   P I X") > 0;
         ++attempt)
      Pause(100);
    const std::string screen = tmux->Screen("a");
    EXPECT_EQ(Count(screen, "A U T O   P I X"), 0u) << "the transfer window stayed:\n" << screen;
    if (stage.transparent) {
      EXPECT_GT(Count(screen, "~~\\You may"), 0u) << screen;
      ASSERT_TRUE(far->BackToConverse());
    }
    EXPECT_EQ(far->Rest().find('\xFF'), std::string::npos) << "blocks went out";
    TypedLineReaches("a", *far, word);
    EXPECT_EQ(Leftovers(dir / "a", "SILENT.PIC"), std::vector<std::string>{"SILENT.PIC"});
    fs::remove(dir / "a" / "SILENT.PIC");
  }

  SCOPED_TRACE("accepted, then nothing");
  AltF1("a", "SILENT.PIC", TransferPicture(8));
  ASSERT_TRUE(far->Hears(header));
  far->Write(tnc::transfer::ControlLineBytes(tnc::transfer::AcceptReply));
  ASSERT_TRUE(Shows("a", "SILENT.PIC has been sent.", seconds(60)));
  TypedLineReaches("a", *far, "after");
}

INSTANTIATE_TEST_SUITE_P(Ports, DeviceLost, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& port) {
                           return port.param ? "Rfc2217" : "Pty";
                         });

}  // namespace
