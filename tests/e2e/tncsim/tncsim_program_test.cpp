// The tncsim program, started from the test: its TNCs over the pty links and
// over RFC 2217, reached through the program's own serial lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <thread>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"
#include "pc/serial/serial_line.hpp"
#include "tests/pc/serial/child_process.hpp"
#include "tests/pc/serial/line_test_support.hpp"
#include "tests/support/free_ports.hpp"
#include "wefax/bilevel.hpp"
#include "wefax/sound_file.hpp"
#include "wefax/transmission.hpp"

namespace {

using testing_support::Bytes;
namespace fs = std::filesystem;
// STATION_BINARY_DIR comes from the build as a string literal, so the test runs the program of its
// own build tree.
const std::string tncsim_path = std::string(STATION_BINARY_DIR) + "/tncsim/tncsim";

std::string text_of(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A file that cannot be opened gives an empty string, so the log may be polled before the program
// has created it.
std::string read_text(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Free ports for tncsim's RFC 2217 listeners (one a TNC; two are asked for).
int free_port() {
  return testing_support::FreeListenPorts(2);
}

class TncsimProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tncsim_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    port_ = free_port();
  }
  void TearDown() override {
    program_.reset();
    fs::remove_all(dir_);
  }
  void start(std::vector<std::string> extra = {}, int tncs = 1) {
    std::vector<std::string> argv{tncsim_path,
                                  "--tncs",
                                  std::to_string(tncs),
                                  "--pty-dir",
                                  (dir_ / "ptys").string(),
                                  "--rfc2217-port",
                                  std::to_string(port_)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    program_ = std::make_unique<testing_support::ChildProcess>(argv, (dir_ / "log").string());
  }
  // Opens address, retrying while the program starts (bounded).
  std::unique_ptr<pc::SerialLine> open_when_ready(const std::string& address) {
    const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
    pc::SerialOpenResult result;
    while (std::chrono::steady_clock::now() < limit) {
      if (read_text(dir_ / "log").find("Ready") != std::string::npos) {
        result = pc::open_serial_line(address, clock_, waker_);
        if (result.line) return std::move(result.line);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << address << ": " << result.error << "; log: " << read_text(dir_ / "log");
    return nullptr;
  }
  // Sends Ctrl-C and Return; the TNC answers with its prompt.
  static void ask_for_prompt(pc::SerialLine& line) {
    for (const std::uint8_t byte : {0x03, 0x0D}) line.write_byte(byte);
  }
  static bool has_prompt(const Bytes& bytes) {
    return text_of(bytes).find("cmd:") != std::string::npos;
  }
  // What arrived once the prompt is among it, or by the wait limit.
  static Bytes wait_for_prompt(testing_support::RecordingHandler& handler) {
    std::size_t wanted = 1;
    Bytes got;
    const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
    while (!has_prompt(got = handler.wait_bytes(wanted)) &&
           std::chrono::steady_clock::now() < limit) {
      wanted = got.size() + 1;
    }
    return got;
  }

  fs::path dir_;
  int port_ = 0;
  // Real time, because the program under test is a separate process that the test cannot step.
  pc::RealClock clock_;
  pc::Waker waker_;
  std::unique_ptr<testing_support::ChildProcess> program_;
};

TEST_F(TncsimProgram, AnswersOverThePtyLink) {
  start();
  auto line = open_when_ready((dir_ / "ptys" / "tnc1").string());
  ASSERT_TRUE(line);
  // Declared after the line and so destroyed before it; line->stop() has to come first, or the
  // line could call a handler that is gone.
  testing_support::RecordingHandler handler;
  line->start(handler);
  // 115200 / 24 = 4800 baud; the line control value 0x03 is 8 data bits, no parity, 1 stop bit.
  line->set_divisor(24);
  line->set_line_control(0x03);
  // A pty carries no CTS signal, so the line has to report it as on by itself.
  EXPECT_NE(line->modem_status() & pc::uart::msr_cts, 0);
  ask_for_prompt(*line);
  const Bytes got = wait_for_prompt(handler);
  EXPECT_TRUE(has_prompt(got)) << text_of(got);
  line->stop();
  // This is a wait status: 0 means a normal exit with code 0, while death by a signal would give
  // another value.
  EXPECT_EQ(program_->stop(), 0) << "ends cleanly on SIGTERM";
  // symlink_status() does not follow the link, so a link left dangling by the ended program would
  // be noticed too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "ptys" / "tnc1"))) << "link removed";
}

// A program's end of a pty link, raw, as a terminal program sets it.
class RawPty {
 public:
  explicit RawPty(const fs::path& link)
      : fd_(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    termios attributes{};
    if (fd_ >= 0 && tcgetattr(fd_, &attributes) == 0) {
      cfmakeraw(&attributes);
      tcsetattr(fd_, TCSANOW, &attributes);
    }
  }
  ~RawPty() {
    if (fd_ >= 0) close(fd_);
  }
  RawPty(const RawPty&) = delete;
  RawPty& operator=(const RawPty&) = delete;
  bool ok() const { return fd_ >= 0; }
  void write_text(std::string_view text) {
    ASSERT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Reads until text has come (true, and what came up to its end is taken) or
  // the deadline passed.
  bool read_until(std::string_view text) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t at = 0;
    while ((at = got_.find(text)) == std::string::npos) {
      if (std::chrono::steady_clock::now() > limit) return false;
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 50) != 1) continue;
      char buffer[512];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) got_.append(buffer, static_cast<std::size_t>(n));
    }
    got_.erase(0, at + text.size());
    return true;
  }
  const std::string& got() const { return got_; }

 private:
  int fd_;
  std::string got_;
};

// A station that opens its pty and is called at once: the TNC's connect line
// reaches it, each time, however soon after the open the call comes.
TEST_F(TncsimProgram, AProgramThatJustOpenedItsPtyReadsTheConnectThatFollows) {
  start({"--no-pacing"}, 2);
  ASSERT_TRUE(open_when_ready((dir_ / "ptys" / "tnc2").string()));  // tncsim is up
  RawPty caller(dir_ / "ptys" / "tnc1");
  ASSERT_TRUE(caller.ok());
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("call " + std::to_string(round));
    RawPty called(dir_ / "ptys" / "tnc2");
    ASSERT_TRUE(called.ok());
    caller.write_text("CONNECT N0CALL-2\r");
    ASSERT_TRUE(caller.read_until("*** CONNECTED to N0CALL-2")) << caller.got();
    EXPECT_TRUE(called.read_until("*** CONNECTED to N0CALL-1")) << called.got();
    caller.write_text("\x03\rDISCONNECT\r");
    ASSERT_TRUE(caller.read_until("*** DISCONNECTED")) << caller.got();
    EXPECT_TRUE(called.read_until("*** DISCONNECTED")) << called.got();
  }
}

TEST_F(TncsimProgram, ASecondRunOnTheSameDirectoryLeavesTheFirstOneAlone) {
  start();
  auto line = open_when_ready((dir_ / "ptys" / "tnc1").string());
  ASSERT_TRUE(line);
  const fs::path link = dir_ / "ptys" / "tnc1";
  const fs::path first_target = fs::read_symlink(link);

  std::vector<std::string> argv{tncsim_path,
                                "--tncs",
                                "1",
                                "--pty-dir",
                                (dir_ / "ptys").string(),
                                "--rfc2217-port",
                                std::to_string(free_port())};
  testing_support::ChildProcess second(argv, (dir_ / "second-log").string());
  const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
  while (second.running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int status = second.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(read_text(dir_ / "second-log").find("in use by another tncsim"), std::string::npos)
      << read_text(dir_ / "second-log");
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link), first_target);

  // The first one still answers there, with command echo off until ECHO ON.
  testing_support::RecordingHandler handler;
  line->start(handler);
  ask_for_prompt(*line);
  wait_for_prompt(handler);
  for (const char c : std::string("MYCALL\rECHO ON\rMYCALL\r")) {
    line->write_byte(static_cast<std::uint8_t>(c));
  }
  std::string got;
  const auto answered_by = std::chrono::steady_clock::now() + testing_support::wait_limit;
  while (got.find("MYCALL\r\nMYCALL N0CALL-1\r\ncmd:") == std::string::npos &&
         std::chrono::steady_clock::now() < answered_by) {
    got = text_of(handler.wait_bytes(got.size() + 1));
  }
  // The prompts for the Ctrl-C and the carriage return come first, the second
  // one possibly still on its way when the wait above saw the first.
  while (got.starts_with("\r\ncmd:")) got.erase(0, 6);
  EXPECT_EQ(got, "\r\nMYCALL N0CALL-1\r\ncmd:\r\ncmd:MYCALL\r\nMYCALL N0CALL-1\r\ncmd:");
  line->stop();
}

TEST_F(TncsimProgram, AnswersOverRfc2217AndFollowsRts) {
  start();
  auto line = open_when_ready("rfc2217://127.0.0.1:" + std::to_string(port_));
  ASSERT_TRUE(line);
  testing_support::RecordingHandler handler;
  line->start(handler);
  // 115200 / 12 = 9600 baud.
  line->set_divisor(12);
  line->set_line_control(0x03);
  // The server reports the modem state once the option is agreed: CTS on.
  const auto statuses = handler.wait_statuses(1);
  ASSERT_FALSE(statuses.empty());
  EXPECT_NE(statuses.back() & pc::uart::msr_cts, 0);

  // DTR and RTS low: the TNC holds what it has to say.
  line->set_modem_control(pc::uart::mcr_out2);
  ask_for_prompt(*line);
  // That nothing comes can't be waited for, so allow a fixed time; wait_bytes(0) then returns what
  // is there without waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(has_prompt(handler.wait_bytes(0))) << text_of(handler.wait_bytes(0));
  // Nothing is typed again: the prompt that follows is the output held back while RTS was low.
  line->set_modem_control(pc::uart::mcr_dtr | pc::uart::mcr_rts | pc::uart::mcr_out2);
  const Bytes got = wait_for_prompt(handler);
  EXPECT_TRUE(has_prompt(got)) << text_of(got);
  line->stop();  // before the handler goes
}

TEST_F(TncsimProgram, CtsHeldLowIsReportedOverRfc2217) {
  start({"--cts-low", "1"});
  auto line = open_when_ready("rfc2217://127.0.0.1:" + std::to_string(port_));
  ASSERT_TRUE(line);
  testing_support::RecordingHandler handler;
  line->start(handler);
  const auto statuses = handler.wait_statuses(1);
  ASSERT_FALSE(statuses.empty());
  // The state is checked twice: as notified to the handler, and as read from the line.
  EXPECT_EQ(statuses.back() & pc::uart::msr_cts, 0);
  EXPECT_EQ(line->modem_status() & pc::uart::msr_cts, 0);
  line->stop();  // before the handler goes
}

// A program that waits for CTS, as kestra does, sends a picture to a station
// whose computer holds RTS low: the TNC's buffer fills, CTS drops (told over
// RFC 2217) with the program far short of the picture, and comes back once the
// far computer reads. Nothing is lost or reordered on the way.
TEST_F(TncsimProgram, AFullTncDropsCtsOverRfc2217UntilTheFarComputerReads) {
  start({"--tnc-buffer", "1024", "--no-pacing"}, 2);
  // Before the lines, so that a failed assertion stops the lines first.
  testing_support::RecordingHandler to_sender, to_reader;
  auto sender = open_when_ready("rfc2217://127.0.0.1:" + std::to_string(port_));
  auto reader = open_when_ready("rfc2217://127.0.0.1:" + std::to_string(port_ + 1));
  ASSERT_TRUE(sender && reader);
  sender->start(to_sender);
  reader->start(to_reader);
  const auto cts = [&] { return (sender->modem_status() & pc::uart::msr_cts) != 0; };
  const auto wait_for = [](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit * 3;
    // The answer that ended the wait: CTS may be low again by a second look.
    bool seen = done();
    while (!seen && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      seen = done();
    }
    return seen;
  };
  for (const char c : std::string("C N0CALL-2\r")) sender->write_byte(static_cast<std::uint8_t>(c));
  const std::string connected = "*** CONNECTED to N0CALL-1\r\n";
  ASSERT_TRUE(wait_for([&] {
    return to_reader.received_text().find(connected) != std::string::npos;
  })) << to_reader.received_text();
  ASSERT_TRUE(wait_for(cts)) << "CTS is not on to begin with";
  reader->set_modem_control(pc::uart::mcr_dtr | pc::uart::mcr_out2);  // RTS low

  constexpr std::size_t picture = 16384;
  std::string payload(picture, '\0');
  for (std::size_t i = 0; i < picture; ++i) payload[i] = static_cast<char>('a' + i * 7 % 26);
  std::size_t sent = 0;
  // In blocks with a pause, so that what goes out before the news of CTS arrives
  // stays small even on a loaded machine.
  while (sent < picture && cts()) {
    for (std::size_t end = sent + 128; sent < end; ++sent) {
      sender->write_byte(static_cast<std::uint8_t>(payload[sent]));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(cts()) << "CTS stayed on for the whole picture";
  EXPECT_LT(sent, picture / 2) << "the TNC took far more than its buffer";

  reader->set_modem_control(pc::uart::mcr_dtr | pc::uart::mcr_rts | pc::uart::mcr_out2);
  while (sent < picture) {
    ASSERT_TRUE(wait_for(cts)) << "CTS did not come back at " << sent << "; the reader has "
                               << to_reader.received_text().size() << " bytes";
    sender->write_byte(static_cast<std::uint8_t>(payload[sent++]));
  }
  ASSERT_TRUE(
      wait_for([&] { return to_reader.received_text().size() >= connected.size() + picture; }));
  const std::string got = to_reader.received_text();
  EXPECT_TRUE(got.substr(got.find(connected) + connected.size()) == payload)
      << "the picture arrived changed";
  const auto statuses = to_sender.wait_statuses(0);
  const auto off = std::find_if(statuses.begin(), statuses.end(),
                                [](std::uint8_t s) { return (s & pc::uart::msr_cts) == 0; });
  EXPECT_TRUE(
      off != statuses.end() &&
      std::any_of(off, statuses.end(), [](std::uint8_t s) { return (s & pc::uart::msr_cts) != 0; }))
      << "no modem-state change for CTS off and back on";
}

TEST_F(TncsimProgram, AnUnopenedPtyDoesNotHoldBackTheStream) {
  // Nobody reads the pty: its output must not pile up and stop the TNC.
  start({"--no-pacing"});
  auto line = open_when_ready("rfc2217://127.0.0.1:" + std::to_string(port_));
  ASSERT_TRUE(line);
  testing_support::RecordingHandler handler;
  line->start(handler);
  for (const char c : std::string("\x03\rWEFAX 1280\r")) {
    line->write_byte(static_cast<std::uint8_t>(c));
  }
  // 200,000 bytes are 2500 lines of 80, far more than a pty buffers, so a program that waited for
  // a reader of the pty would stall before this.
  EXPECT_GE(handler.wait_bytes(200'000).size(), 200'000u);
  line->stop();  // before the handler goes
}

// The stream goes no faster than the rate the program set, however it set it: a
// standard rate on the pty (its speed code), any other rate (BOTHER with the
// number), or the baud rate command over RFC 2217. A busy machine may make it
// slower, never faster; a simulator that missed the rate sends many times as much.
TEST_F(TncsimProgram, PacesTheWefaxStreamAtTheRateTheProgramSet) {
  struct Case {
    const char* name;
    bool over_rfc2217;
    std::uint16_t divisor;
  };
  const Case cases[] = {
      {"pty at 2400 baud, a standard rate", false, 48},
      {"pty at 2880 baud, a rate of its own", false, 40},
      {"RFC 2217 at 2400 baud", true, 48},
  };
  start({"--echo"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = open_when_ready(c.over_rfc2217 ? "rfc2217://127.0.0.1:" + std::to_string(port_)
                                               : (dir_ / "ptys" / "tnc1").string());
    ASSERT_TRUE(line);
    testing_support::RecordingHandler handler;
    line->start(handler);
    line->set_line_control(0x03);
    line->set_divisor(c.divisor);
    ask_for_prompt(*line);
    ASSERT_TRUE(has_prompt(wait_for_prompt(handler)));
    for (const char ch : std::string("WEFAX 1280\r"))
      line->write_byte(static_cast<std::uint8_t>(ch));
    // From the first chart line on, over about two seconds.
    const std::size_t start_count = handler.wait_bytes(handler.wait_bytes(0).size() + 80).size();
    const auto start_time = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::size_t got = handler.wait_bytes(0).size() - start_count;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
    const double line_rate = pc::uart::divisor_clock / c.divisor / 10.0;
    EXPECT_GE(got, 1u) << "the stream goes on";
    EXPECT_LE(static_cast<double>(got), line_rate * seconds * 1.02 + 16)
        << got << " bytes in " << seconds << " s at " << line_rate << " bytes a second";
    line->write_byte(0x03);
    line->stop();  // before the handler goes
  }
}

// A chart of diagonal bands at 240 lines a minute, written as a WAV file.
wefax::GreyImage write_chart_audio(const fs::path& path, int lines) {
  wefax::GreyImage chart{wefax::line_pixels(576), lines, {}};
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < chart.width; ++x) {
      chart.pixels.push_back(((x / 60 + y / 4) % 3 == 0) ? 0 : 255);
    }
  }
  wefax::TransmissionOptions options;
  options.lines_per_minute = 240;
  options.phasing_seconds = 6;
  const auto encoded = wefax::EncodeWav(wefax::ModulateTransmission(chart, options), 11025);
  EXPECT_TRUE(encoded);
  const std::vector<std::uint8_t> wav = encoded.value_or(std::vector<std::uint8_t>{});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  return chart;
}

TEST_F(TncsimProgram, StreamsTheChartDecodedFromARecordingAtEachWefaxStart) {
  constexpr int lines = 40;
  const wefax::GreyImage chart = write_chart_audio(dir_ / "chart.wav", lines);
  // --echo: the stream is told from the command's echo, as the viewer does.
  start({"--wefax-audio", (dir_ / "chart.wav").string(), "--no-pacing", "--echo"});
  auto line = open_when_ready("rfc2217://127.0.0.1:" + std::to_string(port_));
  ASSERT_TRUE(line);
  testing_support::RecordingHandler handler;
  line->start(handler);
  const std::string echo = "WEFAX 1280\r\n";
  // The second round shows that a new WEFAX command gets the chart from its first line again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ask_for_prompt(*line);
    // Searching from here on skips the same echo left by the round before.
    const std::size_t before = wait_for_prompt(handler).size();
    for (const char c : std::string("WEFAX 1280\r")) line->write_byte(static_cast<std::uint8_t>(c));
    // The echo follows whatever of the prompts was still on its way.
    std::size_t echo_at = std::string::npos;
    for (std::size_t wanted = before + echo.size(); echo_at == std::string::npos; ++wanted) {
      const Bytes so_far = handler.wait_bytes(wanted);
      // Fewer bytes than asked for means the wait ran out; the assertion below then reports the
      // missing echo.
      if (so_far.size() < wanted) break;
      echo_at = text_of(so_far).find(echo, before);
    }
    ASSERT_NE(echo_at, std::string::npos);
    // 40 lines of 80 bytes make 3200, after the 12 bytes of the echo.
    const Bytes all = handler.wait_bytes(echo_at + echo.size() + lines * 80);
    const Bytes got(all.begin() + static_cast<std::ptrdiff_t>(echo_at), all.end());
    ASSERT_EQ(got.size(), echo.size() + lines * 80);
    // The whole chart and nothing after it: the stop tone ended it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(handler.wait_bytes(0).size(), all.size());
    int same = 0;
    for (int y = 0; y < lines; ++y) {
      const wefax::BitLine want = wefax::ToBitLine(chart.row(y), false, y);
      for (std::size_t b = 0; b < want.size(); ++b) {
        const std::uint8_t have = got[echo.size() + static_cast<std::size_t>(y) * 80 + b];
        // The XOR sets a bit for each pixel that differs: 0xF0 against 0xF1 leaves one, so 7 of 8
        // count as the same.
        same += 8 - std::popcount(static_cast<unsigned>(want[b] ^ have));
      }
    }
    // 97 percent of 25,600 pixels is 24,832, so up to 768 may differ after the way through sound.
    EXPECT_GE(same, lines * 640 * 97 / 100);
    line->write_byte(0x03);
  }
  line->stop();
  // The command line gave neither rate nor IOC, yet the log has to name those the recording was
  // made with.
  EXPECT_NE(read_text(dir_ / "log").find("WEFAX chart: 240 lines a minute, IOC 576"),
            std::string::npos);
}

TEST_F(TncsimProgram, ARecordingPlayingInRealTimeStartsAgainAtANewWefaxStart) {
  write_chart_audio(dir_ / "chart.wav", 40);  // about 30 seconds
  start({"--wefax-audio", (dir_ / "chart.wav").string()});
  auto line = open_when_ready("rfc2217://127.0.0.1:" + std::to_string(port_));
  ASSERT_TRUE(line);
  testing_support::RecordingHandler handler;
  line->start(handler);
  auto plays = [&] {
    const std::string log = read_text(dir_ / "log");
    std::size_t n = 0;
    for (std::size_t at = log.find("WEFAX audio: playing"); at != std::string::npos;
         at = log.find("WEFAX audio: playing", at + 1))
      ++n;
    return n;
  };
  auto wait_plays = [&](std::size_t wanted) {
    const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
    while (plays() < wanted && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return plays();
  };
  for (const char c : std::string("WEFAX 1280\r")) line->write_byte(static_cast<std::uint8_t>(c));
  EXPECT_EQ(wait_plays(1), 1u);
  for (const char c : std::string("\x03\rWEFAX 1280\r"))
    line->write_byte(static_cast<std::uint8_t>(c));
  EXPECT_EQ(wait_plays(2), 2u);
  line->stop();
}

TEST_F(TncsimProgram, ListensToAnAlsaDeviceAndEndsWhenAsked) {
  // ALSA's null device: silence at the device's pace, so no chart, and no lines.
  start({"--wefax-audio", "alsa:null", "--echo"});
  auto line = open_when_ready("rfc2217://127.0.0.1:" + std::to_string(port_));
  ASSERT_TRUE(line);
  testing_support::RecordingHandler handler;
  line->start(handler);
  for (const char c : std::string("WEFAX 1280\r")) line->write_byte(static_cast<std::uint8_t>(c));
  // Exactly the 12 bytes of the echo; the count is checked again after half a second to show that
  // silence yields no lines.
  EXPECT_EQ(text_of(handler.wait_bytes(12)), "WEFAX 1280\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(handler.wait_bytes(0).size(), 12u);
  line->stop();
  const int status = program_->stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir_ / "log");
}

TEST_F(TncsimProgram, StartUpErrorsAreReportedWithTheirCause) {
  const fs::path missing = dir_ / "no-such-picture.png";
  const fs::path slow_audio = dir_ / "slow.wav";
  {
    const auto encoded = wefax::EncodeWav(std::vector<float>(6000, 0.0f), 6000);
    ASSERT_TRUE(encoded);
    const std::vector<std::uint8_t>& wav = *encoded;
    std::ofstream(slow_audio, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  }
  const fs::path short_file = dir_ / "short.pic";
  std::ofstream(short_file) << "too short";
  testing_support::LoopbackServer taken;  // its port is in use while this test runs
  struct Case {
    std::vector<std::string> arguments;
    int port;
    std::string message;
  };
  const Case cases[] = {
      {{"--wefax", missing.string()}, port_, missing.string() + ": No such file or directory"},
      {{"--wefax", short_file.string()},
       port_,
       short_file.string() + ": not a PNG or JPEG image, and 9 bytes, a picture file has 16384"},
      {{"--cts-low", "2"}, port_, "--cts-low: there is no TNC 2"},
      {{"--wefax-audio", missing.string()},
       port_,
       missing.string() + ": No such file or directory"},
      {{"--wefax-audio", slow_audio.string()},
       port_,
       slow_audio.string() + ": sample rate 6000 Hz; 8000 to 96000 Hz are understood"},
      {{"--ppm", "100"}, port_, "--ppm requires --wefax-audio"},
      {{"--wefax-lpm", "240"}, port_, "--wefax-lpm requires --wefax-audio"},
      {{"--wefax-audio", slow_audio.string(), "--wefax-ioc", "300"},
       port_,
       "--wefax-ioc: 300 not in"},
      {{"--wefax-audio", "alsa:no-such-device"},
       port_,
       "alsa:no-such-device: No such file or directory"},
      {{"--loss-rate", "nan"}, port_, "--serial-loss-rate: expected a share from 0 to 1, not nan"},
      {{"--air-loss-rate", "NaN"}, port_, "--air-loss-rate: expected a share from 0 to 1"},
      {{"--serial-corruption-rate", "1.5"}, port_, "expected a share from 0 to 1, not 1.5"},
      {{"--seed", "-1"}, port_, "--seed: expected a whole number from 0 to"},
      {{"--seed", "18446744073709551616"}, port_, "not 18446744073709551616"},
      {{"--agw", "localhost"}, port_, "--agw: expected HOST:PORT"},
      {{"--agw", "localhost:0"}, port_, "--agw: expected HOST:PORT"},
      {{},
       taken.port(),
       "RFC 2217 port " + std::to_string(taken.port()) + ": Address already in use"},
  };
  for (const auto& [arguments, port, message] : cases) {
    port_ = port;
    start(arguments);
    int status = -1;
    const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
    while (program_->running() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    status = program_->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << message;
    EXPECT_NE(read_text(dir_ / "log").find(message), std::string::npos) << read_text(dir_ / "log");
  }
}

}  // namespace
