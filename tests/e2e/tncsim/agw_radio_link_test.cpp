// Two stations over a real AX.25 link: each a tncsim whose TNC is bridged
// over AGW to its own sound-card stack, the two stacks' audio joined on
// loopback at 1200 baud. With a kestra (in tmux) on each, one station
// connects, both exchange lines in converse mode, and one disconnects; on the
// bare ptys, transparent mode carries every byte value both ways and the
// escape brings the prompt back; and a picture sent with Alt-F1 arrives and is
// stored byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/pc/serial/child_process.hpp"
#include "tests/support/program_path.hpp"
#include "tests/support/radio_loopback.hpp"
#include "tests/support/tmux_server.hpp"
#include "tests/support/transfer_picture.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::Count;
using testing_support::RadioLoopback;
using testing_support::TmuxServer;

// Each step over the air takes a second or two; a busy machine gets more.
constexpr auto air_wait = std::chrono::seconds(30);
// A picture is about 16 kB, some two and a half minutes of air at 1200 baud
// (ctest gives these tests 600 s).
constexpr auto picture_wait = std::chrono::seconds(420);

using testing_support::ReadWholeFile;
using testing_support::TransferPicture;

// The two stacks and a bridging tncsim on each; the TNCs are the ptys p0/tnc1 and p1/tnc1.
class AgwStations : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
    if (const std::string why = RadioLoopback::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    for (const fs::path& program : {testing_support::ProgramPath(build, "tncsim"),
                                    testing_support::ProgramPath(build, "kestra")}) {
      if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
    }
    tmux.emplace("agw");
    ASSERT_TRUE(tmux->ok());
    radio.emplace(tmux->dir(), ModemBaud());
    if (const std::string why = radio->WaitReady(); !why.empty()) {
      GTEST_SKIP() << "direwolf cannot run here: " << why;
    }
    for (int i = 0; i < 2; ++i) {
      bridges[i] = std::make_unique<ChildProcess>(
          std::vector<std::string>{testing_support::ProgramPath(build, "tncsim").string(), "--tncs",
                                   "1", "--rfc2217-port", "0", "--pty-dir", ptys(i).string(),
                                   "--agw", radio->agw_address(i)},
          (tmux->dir() / ("tncsim" + std::to_string(i) + ".log")).string());
      for (int attempt = 0; attempt < 200 && !fs::exists(tnc(i)); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_TRUE(fs::exists(tnc(i))) << "tncsim made no pty";
    }
  }
  void TearDown() override {
    tmux.reset();  // the kestras first, then their bridges, then the stacks
    for (auto& bridge : bridges) bridge.reset();
    radio.reset();
  }
  virtual int ModemBaud() const { return 1200; }
  fs::path ptys(int i) const { return tmux->dir() / ("p" + std::to_string(i)); }
  fs::path tnc(int i) const { return ptys(i) / "tnc1"; }
  std::string stack_log(int i) const { return radio->log(i).substr(0, 4000); }

  const fs::path build = STATION_BINARY_DIR;
  std::optional<TmuxServer> tmux;
  std::optional<RadioLoopback> radio;
  std::array<std::unique_ptr<ChildProcess>, 2> bridges;
};

class AgwRadioLink : public AgwStations {
 public:
  friend void SendByYapp(AgwRadioLink& link, const std::string& name, std::size_t size,
                         std::chrono::seconds wait);

 protected:
  void SetUp() override {
    AgwStations::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (int i = 0; i < 2; ++i) {
      fs::create_directory(home(i));
      ASSERT_TRUE(
          tmux->Start(station(i), "cd " + home(i).string() + " && " +
                                      testing_support::ProgramPath(build, "kestra").string() +
                                      " --display tty --com3 " + tnc(i).string()));
      ASSERT_TRUE(tmux->WaitFor(station(i), "\u2550\u2550 KESTRA \u2550\u2550"));
    }
  }

  static std::string station(int i) { return i == 0 ? "a" : "b"; }
  // Where station i's kestra runs: the pictures it sends and stores.
  fs::path home(int i) const { return tmux->dir() / station(i); }
  void Send(int i, const std::string& keys) { ASSERT_TRUE(tmux->Send(station(i), keys)); }
  // Types text on station i (literally) and then Enter.
  void TypeLine(int i, const std::string& text) {
    Send(i, "-l '" + text + "'");
    Send(i, "Enter");
  }
  ::testing::AssertionResult WaitFor(int i, const std::string& part, std::size_t times = 1,
                                     std::chrono::seconds wait = air_wait) {
    const auto limit = std::chrono::steady_clock::now() + wait;
    std::string screen;
    while (std::chrono::steady_clock::now() < limit) {
      screen = tmux->Screen(station(i));
      if (Count(screen, part) >= times) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure()
           << "station " << station(i) << ": no " << times << " x \"" << part << "\" on:\n"
           << screen << "\nstack log:\n"
           << stack_log(i);
  }
};

TEST_F(AgwRadioLink, TwoStationsConnectTalkInConverseModeAndDisconnect) {
  for (int i = 0; i < 2; ++i) {
    Send(i, "Enter");
    ASSERT_TRUE(WaitFor(i, "cmd:"));
  }
  TypeLine(0, "MYCALL N0AAA");
  TypeLine(0, "PACLEN 32");
  TypeLine(1, "MYCALL N0BBB");
  ASSERT_TRUE(WaitFor(0, "cmd:", 3));
  ASSERT_TRUE(WaitFor(1, "cmd:", 2));

  TypeLine(0, "C N0BBB");
  ASSERT_TRUE(WaitFor(0, "*** CONNECTED to N0BBB"));
  ASSERT_TRUE(WaitFor(1, "*** CONNECTED to N0AAA"));

  TypeLine(0, "Hello from the first station, over the air.");
  ASSERT_TRUE(WaitFor(1, "Hello from the first station, over the air."));
  TypeLine(1, "Heard you, and this comes back.");
  ASSERT_TRUE(WaitFor(0, "Heard you, and this comes back."));

  // A line longer than PACLEN goes as several packets and arrives whole.
  const std::string long_line =
      "This line is longer than thirty-two bytes, so it travels in three packets.";
  TypeLine(0, long_line);
  ASSERT_TRUE(WaitFor(1, long_line));
  EXPECT_GE(Count(radio->log(0), "pid=0xf0)"), 5u) << "the long line went as one frame";

  Send(0, "F1");
  TypeLine(0, "D");
  ASSERT_TRUE(WaitFor(0, "*** DISCONNECTED"));
  ASSERT_TRUE(WaitFor(1, "*** DISCONNECTED"));
}

TEST_F(AgwRadioLink, APictureSentWithAltF1IsStoredByteForByte) {
  for (int i = 0; i < 2; ++i) {
    Send(i, "Enter");
    ASSERT_TRUE(WaitFor(i, "cmd:"));
  }
  TypeLine(0, "MYCALL N0AAA");
  TypeLine(1, "MYCALL N0BBB");
  ASSERT_TRUE(WaitFor(0, "cmd:", 2));
  ASSERT_TRUE(WaitFor(1, "cmd:", 2));
  TypeLine(0, "C N0BBB");
  ASSERT_TRUE(WaitFor(0, "*** CONNECTED to N0BBB"));
  ASSERT_TRUE(WaitFor(1, "*** CONNECTED to N0AAA"));

  const std::string pix = TransferPicture(5);
  { std::ofstream(home(0) / "AIR.PIC", std::ios::binary) << pix; }
  Send(0, "M-F1");
  ASSERT_TRUE(WaitFor(0, "Mask :"));
  Send(0, "'AIR.PIC' Enter");
  ASSERT_TRUE(WaitFor(0, "Highlight Filename"));
  Send(0, "Enter");
  ASSERT_TRUE(WaitFor(0, "Send fild as :"));
  Send(0, "Enter");
  ASSERT_TRUE(WaitFor(1, "bytes received to AIR.PIC", 1, picture_wait));
  ASSERT_TRUE(WaitFor(0, "AIR.PIC has been sent.", 1, air_wait));
  EXPECT_TRUE(ReadWholeFile(home(1) / "AIR.PIC") == pix) << "the stored AIR.PIC differs";
  EXPECT_EQ(Count(tmux->Screen(station(1)), "bad blocks"), 0u) << tmux->Screen(station(1));
  EXPECT_TRUE(WaitFor(0, "Thank you for the file."));
}

// Every byte value, in an order that is no plain count.
std::string EveryByte(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 167 + i / 256) & 0xFF);
  return bytes;
}

// a connects to b and sends name (size bytes) by YAPP with Alt-Y; b stores it.
void SendByYapp(AgwRadioLink& link, const std::string& name, std::size_t size,
                std::chrono::seconds wait);

TEST_F(AgwRadioLink, AFileSentByYappArrivesByteForByte) {
  // About a minute of air at 1200 baud.
  SendByYapp(*this, "AIR.BIN", 6000, picture_wait);
}

class AgwRadioLink9600 : public AgwRadioLink {
 protected:
  int ModemBaud() const override { return 9600; }
};

TEST_F(AgwRadioLink9600, AFileSentByYappAt9600BaudArrivesByteForByte) {
  SendByYapp(*this, "FAST.BIN", 40000, picture_wait);
}

void SendByYapp(AgwRadioLink& link, const std::string& name, std::size_t size,
                std::chrono::seconds wait) {
  for (int i = 0; i < 2; ++i) {
    link.Send(i, "Enter");
    ASSERT_TRUE(link.WaitFor(i, "cmd:"));
  }
  link.TypeLine(0, "MYCALL N0AAA");
  link.TypeLine(1, "MYCALL N0BBB");
  ASSERT_TRUE(link.WaitFor(0, "cmd:", 2));
  ASSERT_TRUE(link.WaitFor(1, "cmd:", 2));
  link.TypeLine(0, "C N0BBB");
  ASSERT_TRUE(link.WaitFor(0, "*** CONNECTED to N0BBB"));
  ASSERT_TRUE(link.WaitFor(1, "*** CONNECTED to N0AAA"));

  const std::string bytes = EveryByte(size);
  { std::ofstream(link.home(0) / name, std::ios::binary) << bytes; }
  link.Send(0, "M-y");
  ASSERT_TRUE(link.WaitFor(0, "Mask :"));
  link.Send(0, "'" + name + "' Enter");
  ASSERT_TRUE(link.WaitFor(0, "Highlight Filename"));
  link.Send(0, "Enter");
  const std::string received =
      name + " received by YAPP with checksums: " + std::to_string(size) + " bytes in";
  ASSERT_TRUE(link.WaitFor(1, received, 1, wait));
  ASSERT_TRUE(link.WaitFor(0, name + " sent by YAPP with checksums", 1, air_wait));
  EXPECT_TRUE(ReadWholeFile(link.home(1) / name) == bytes) << "the stored " << name << " differs";
  // The time and rate the receiver saw, for the log.
  const std::string screen = link.tmux->Screen(AgwRadioLink::station(1));
  const std::size_t at = screen.find(received);
  std::cout << screen.substr(at, screen.find('\n', at) - at) << "\n";
}

// A program on a TNC's pty: raw bytes both ways.
class RawTerminal {
 public:
  explicit RawTerminal(const fs::path& path)
      : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
      cfmakeraw(&settings);
      tcsetattr(fd_, TCSANOW, &settings);
    }
  }
  ~RawTerminal() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Write(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fd_, bytes.data() + at, bytes.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  // Reads until what arrived holds part `times` times (bounded); returns it all and forgets it.
  std::string ReadUntil(const std::string& part, std::size_t times = 1) {
    const auto limit = std::chrono::steady_clock::now() + air_wait;
    while (Count(got_, part) < times && std::chrono::steady_clock::now() < limit) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      char buffer[1024];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) got_.append(buffer, static_cast<std::size_t>(n));
    }
    return std::exchange(got_, {});
  }
  // What arrives within the time.
  std::string ReadFor(std::chrono::milliseconds time) {
    const auto limit = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < limit) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 20) <= 0) continue;
      char buffer[1024];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) got_.append(buffer, static_cast<std::size_t>(n));
    }
    return std::exchange(got_, {});
  }

 private:
  int fd_;
  std::string got_;
};

TEST_F(AgwStations, TransparentModeCarriesEveryByteBothWaysAndTheEscapeReturns) {
  RawTerminal a(tnc(0));
  RawTerminal b(tnc(1));
  ASSERT_TRUE(a.ok() && b.ok());
  a.Write("\x03\rMYCALL N0AAA\r");
  b.Write("\x03\rMYCALL N0BBB\r");
  EXPECT_EQ(Count(a.ReadUntil("cmd:", 3), "cmd:"), 3u);
  EXPECT_EQ(Count(b.ReadUntil("cmd:", 3), "cmd:"), 3u);
  a.Write("C N0BBB\r");
  ASSERT_NE(a.ReadUntil("*** CONNECTED to N0BBB").find("*** CONNECTED to N0BBB"), std::string::npos)
      << stack_log(0);
  ASSERT_NE(b.ReadUntil("*** CONNECTED to N0AAA").find("*** CONNECTED to N0AAA"), std::string::npos)
      << stack_log(1);
  a.Write("\x03TRANS\r");
  b.Write("\x03TRANS\r");
  // What the TNCs answer to the commands, before the data: the Ctrl-C's prompt
  // and the end of the TRANS line, read whole however late it comes.
  EXPECT_EQ(a.ReadUntil("cmd:\r\n"), "\r\ncmd:\r\n");
  EXPECT_EQ(b.ReadUntil("cmd:\r\n"), "\r\ncmd:\r\n");

  std::string there, back;
  for (int i = 0; i < 512; ++i) there += static_cast<char>(i % 256);
  for (int i = 511; i >= 0; --i) back += static_cast<char>(i % 256);
  a.Write(there);
  EXPECT_EQ(b.ReadUntil(there), there) << stack_log(1);
  b.Write(back);
  EXPECT_EQ(a.ReadUntil(back), back) << stack_log(0);

  // Silence, three Ctrl-C, silence: the prompt, and nothing more reaches the other side.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  for (int i = 0; i < 3; ++i) {
    a.Write("\x03");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_NE(a.ReadUntil("cmd:").find("cmd:"), std::string::npos);
  a.Write("D\r");
  EXPECT_NE(a.ReadUntil("*** DISCONNECTED").find("*** DISCONNECTED"), std::string::npos)
      << stack_log(0);
  // The other TNC, transparent, is told of the disconnect and is back in command
  // mode, and shows nothing else: no Ctrl-C came over.
  EXPECT_EQ(b.ReadFor(std::chrono::milliseconds(500)), "*** DISCONNECTED\r\ncmd:");
}

}  // namespace
