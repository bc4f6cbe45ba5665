// Serial ports as operators have them: kestra's port on ptys and on the tncsim
// program over RFC 2217, one case a row: a cable without CTS, CTS dropped in the
// middle of a stream, a device another program holds, a device that goes and
// comes back, a server restarted, a signal, and a server that floods negotiations.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "kestra/comport/com_port.hpp"
#include "pc/clock/clock.hpp"
#include "pc/machine/machine.hpp"
#include "pc/serial/rfc2217_codec.hpp"
#include "pc/serial/uucp_lock.hpp"
#include "tests/pc/serial/child_process.hpp"
#include "tests/pc/serial/line_test_support.hpp"
#include "tests/support/finishes_within.hpp"
#include "tests/support/free_ports.hpp"
#include "tests/support/program_path.hpp"
#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path tncsim_path = testing_support::ProgramPath(STATION_BINARY_DIR, "tncsim");
const fs::path kestra_path = testing_support::ProgramPath(STATION_BINARY_DIR, "kestra");

std::string read_text(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits (bounded) until done() holds.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The far end of a pty, reached through a link at a fixed path, so it can be
// taken away and made again under the same name, as a USB adapter is.
class PtyDevice {
 public:
  explicit PtyDevice(fs::path link) : link_(std::move(link)) { create(); }
  ~PtyDevice() { remove(); }
  void create() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    grantpt(master_);
    unlockpt(master_);
    slave_ = ptsname(master_);
    fs::create_symlink(slave_, link_);
  }
  void remove() {
    if (master_ >= 0) close(master_);
    master_ = -1;
    std::error_code error;
    fs::remove(link_, error);
  }
  termios attributes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }
  std::string read_for(std::chrono::milliseconds duration) {
    std::string got;
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
      char buffer[512];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return got;
  }
  void write_text(const std::string& text) {
    [[maybe_unused]] const auto written = write(master_, text.data(), text.size());
  }
  const fs::path& link() const { return link_; }
  const std::string& slave() const { return slave_; }

 private:
  fs::path link_;
  int master_ = -1;
  std::string slave_;
};

// What every case needs; the cases below use it directly.
class SerialCases : public ::testing::Test {
 public:
  void SetUp() override {
    if (!fs::exists(tncsim_path)) FAIL() << "tncsim is not built";
    dir = fs::temp_directory_path() /
          ("serial_cases_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    tncsim_port = testing_support::FreeListenPorts();
    ASSERT_GT(tncsim_port, 0);
  }
  void TearDown() override {
    port.reset();
    machine.reset();
    tncsim.reset();
    std::error_code error;
    fs::remove_all(dir, error);
  }

  void StartTncsim(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{tncsim_path.string(),
                                  "--tncs",
                                  "1",
                                  "--pty-dir",
                                  (dir / "ptys").string(),
                                  "--rfc2217-port",
                                  std::to_string(tncsim_port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    fs::remove(dir / "tncsim.log");
    tncsim = std::make_unique<testing_support::ChildProcess>(argv, (dir / "tncsim.log").string());
    ASSERT_TRUE(
        eventually([&] { return read_text(dir / "tncsim.log").find("Ready") != std::string::npos; },
                   std::chrono::seconds(5)))
        << read_text(dir / "tncsim.log");
  }
  std::string Rfc2217Address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(tncsim_port);
  }

  // kestra's port on COM3 at address, on a machine with the real clock.
  kestra::ComPort& OpenPort(const std::string& address,
                            pc::FlowControl flow = pc::FlowControl::rtscts) {
    pc::MachineOptions options;
    options.com_addresses[2] = address;
    options.flow = flow;
    port.reset();
    machine = std::make_unique<pc::Machine>(options, real_clock, nullptr);
    port = std::make_unique<kestra::ComPort>(*machine, machine->timing());
    port->Settings.baud_rate = 9600;
    port->OpenPort();
    return *port;
  }
  // What the port received within the time, as text.
  std::string Received(std::chrono::milliseconds duration) {
    std::string got;
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
      if (port->CharAvailable()) {
        got.push_back(static_cast<char>(port->GetChar()));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return got;
  }
  // Asks the TNC for its prompt and waits (bounded) for it.
  bool PromptComes() {
    port->SendString("\x03\r");
    std::string got;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (got.find("cmd:") == std::string::npos && Clock::now() < end) {
      got += Received(std::chrono::milliseconds(20));
    }
    return got.find("cmd:") != std::string::npos;
  }

  fs::path dir;
  int tncsim_port = 0;
  pc::RealClock real_clock;
  std::unique_ptr<testing_support::ChildProcess> tncsim;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<kestra::ComPort> port;
};

struct SerialCase {
  const char* name;
  void (*run)(SerialCases&);
};

void PrintTo(const SerialCase& row, std::ostream* out) {
  *out << row.name;
}

void FlowNoneWithCtsLow(SerialCases& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartTncsim({"--cts-low", "1"}));
  kestra::ComPort& held = t.OpenPort(t.Rfc2217Address());
  ASSERT_TRUE(
      eventually([&] { return held.IsOpen() && !held.CtsReady(); }, std::chrono::seconds(5)))
      << "with rtscts the TNC's CTS holds the port";
  kestra::ComPort& port = t.OpenPort(t.Rfc2217Address(), pc::FlowControl::none);
  ASSERT_TRUE(port.IsOpen()) << port.OpenError();
  EXPECT_TRUE(port.CtsReady());
  EXPECT_TRUE(t.PromptComes()) << "with none the commands go out and the TNC answers";
}

void CtsDroppedMidStream(SerialCases& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartTncsim({"--cts-drop-after", "4096", "--no-pacing"}));
  kestra::ComPort& port = t.OpenPort(t.Rfc2217Address());
  ASSERT_TRUE(port.IsOpen()) << port.OpenError();
  ASSERT_TRUE(eventually([&] { return port.CtsReady(); }, std::chrono::seconds(5)));
  // Transparent bytes pushed as the picture send does: each once CTS and the
  // transmitter say so, until the line holds for a second.
  std::size_t sent = 0;
  auto ready_at = Clock::now();
  while (sent < 64 * 1024 && Clock::now() - ready_at < std::chrono::seconds(1)) {
    if (port.CtsReady() && port.TransmitterReady()) {
      port.WriteByte(static_cast<std::uint8_t>('a' + sent % 26));
      ++sent;
      ready_at = Clock::now();
    }
  }
  EXPECT_LT(sent, 64u * 1024u) << "the send never stopped";
  EXPECT_FALSE(port.CtsReady());
  port.ClosePort();
  t.tncsim->stop();
  const std::string log = read_text(t.dir / "tncsim.log");
  // "TNC 1: CTS dropped after 4096 bytes; N bytes came after it"
  const std::string tail = " bytes came after it";
  const std::size_t end = log.find(tail);
  ASSERT_NE(end, std::string::npos) << log;
  const std::size_t start = log.rfind(' ', end - 1) + 1;
  const int after = std::stoi(log.substr(start, end - start));
  ::testing::Test::RecordProperty("bytes_after_cts_drop", after);
  std::printf("bytes sent after CTS dropped: %d of %zu\n", after, sent);
  // Over RFC 2217 the drop is learnt one notification later: what the port took
  // meanwhile, plus at most a FIFO's worth queued. Far less than a send that
  // ignores CTS (all 64 KB), with room for a busy machine's scheduling.
  EXPECT_LE(after, 16384) << log;
  EXPECT_EQ(static_cast<std::size_t>(after), sent - 4096);
}

void LockRefused(SerialCases& t) {
  PtyDevice device(t.dir / "ttyLOCK");
  {
    // Another program's exclusive lock on the device.
    const int other = open(device.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    kestra::ComPort& port = t.OpenPort(device.link().string());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.OpenFailure(), pc::OpenFailure::in_use);
    EXPECT_EQ(port.OpenError(), device.link().string() + " is in use by another program");
    port.ClosePort();
    close(other);
  }
  // A UUCP lock file of a live process, where there is a lock directory.
  std::string lock_dir;
  for (const std::string& dir : pc::default_lock_dirs) {
    if (access(dir.c_str(), W_OK) == 0) lock_dir = dir;
  }
  if (lock_dir.empty()) return;
  const fs::path lock_file = fs::path(lock_dir) / pc::UucpLock::file_name(device.slave());
  std::ofstream(lock_file) << "     " << getppid() << "\n";
  kestra::ComPort& port = t.OpenPort(device.slave());
  EXPECT_EQ(port.OpenFailure(), pc::OpenFailure::in_use) << lock_file;
  port.ClosePort();
  fs::remove(lock_file);
  // Free now: taken, with our own lock file, removed again at close.
  kestra::ComPort& free_port = t.OpenPort(device.slave());
  EXPECT_TRUE(free_port.IsOpen()) << free_port.OpenError();
  EXPECT_NE(read_text(lock_file).find(std::to_string(getpid())), std::string::npos);
  free_port.ClosePort();
  EXPECT_FALSE(fs::exists(lock_file));
}

void DeviceRemovedAndRecreated(SerialCases& t) {
  PtyDevice device(t.dir / "ttyUSB0");
  kestra::ComPort& port = t.OpenPort(device.link().string());
  ASSERT_TRUE(port.IsOpen()) << port.OpenError();
  device.remove();  // pulled out
  ASSERT_TRUE(eventually([&] { return !port.IsOpen(); }, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(port.IsOpen());
  device.create();  // plugged in again: a new device under the same name
  ASSERT_TRUE(eventually([&] { return port.IsOpen(); }, std::chrono::seconds(5)));
  // Programmed as it was: raw, at the port's rate.
  const termios now = device.attributes();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(cfgetospeed(&now), B9600);
  port.SendString("after");
  EXPECT_EQ(device.read_for(std::chrono::milliseconds(300)), "after");
  device.write_text("back");
  EXPECT_EQ(t.Received(std::chrono::milliseconds(300)), "back");
}

void ServerRestarted(SerialCases& t) {
  ASSERT_NO_FATAL_FAILURE(t.StartTncsim());
  kestra::ComPort& port = t.OpenPort(t.Rfc2217Address());
  ASSERT_TRUE(port.IsOpen()) << port.OpenError();
  EXPECT_TRUE(t.PromptComes());
  t.tncsim->stop();
  ASSERT_TRUE(eventually([&] { return !port.IsOpen(); }, std::chrono::seconds(5)));
  port.SendString("into nothing");  // neither waits nor fails
  ASSERT_NO_FATAL_FAILURE(t.StartTncsim());
  ASSERT_TRUE(eventually([&] { return port.IsOpen(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(t.PromptComes()) << "the restarted server answers";
}

void SignalRestoresThePort(SerialCases& t) {
  if (!testing_support::TmuxServer::Available()) GTEST_SKIP() << "no tmux";
  if (!fs::exists(kestra_path)) FAIL() << "kestra is not built";
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    PtyDevice device(t.dir / "ttyS0");
    const termios before = device.attributes();
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    // Held open here too: the last close of a pty would reset it by itself.
    const int holder = open(device.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    testing_support::TmuxServer tmux("sig");
    ASSERT_TRUE(tmux.Start(
        "kestra", "exec " + kestra_path.string() + " --display tty --com3 " + device.slave()));
    ASSERT_TRUE(tmux.WaitFor("kestra", "COM3: " + device.slave()));
    ASSERT_TRUE(eventually([&] { return (device.attributes().c_lflag & ICANON) == 0; },
                           std::chrono::seconds(5)));
    const std::string pid =
        testing_support::Shell("TERM=xterm-256color tmux -S " + (tmux.dir() / "socket").string() +
                               " display -p -t kestra '#{pane_pid}'");
    ASSERT_EQ(kill(std::stoi(pid), sig), 0);
    ASSERT_TRUE(eventually([&] { return (device.attributes().c_lflag & ICANON) != 0; },
                           std::chrono::seconds(5)))
        << "the device was not put back";
    const termios after = device.attributes();
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    for (const std::string& dir : pc::default_lock_dirs) {
      EXPECT_FALSE(fs::exists(fs::path(dir) / pc::UucpLock::file_name(device.slave())));
    }
    close(holder);
  }
}

void NegotiationFlood(SerialCases& t) {
  testing_support::LoopbackServer server(4096);
  kestra::ComPort& port = t.OpenPort("rfc2217://" + server.host_port());
  ASSERT_TRUE(server.accept_client());
  ASSERT_TRUE(port.IsOpen()) << port.OpenError();
  namespace tn = pc::telnet;
  std::vector<std::uint8_t> flood;
  for (int i = 0; i < 20000; ++i) {
    flood.insert(flood.end(), {255, tn::do_, 44, 255, tn::will, 3, 255, tn::wont, 3});
  }
  std::atomic<bool> done{false};
  std::thread flooder([&] {
    std::size_t at = 0;
    while (!done) {
      const ssize_t n = send(server.client_fd(), flood.data() + at, flood.size() - at,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        at = (at + static_cast<std::size_t>(n)) % flood.size();
      } else if (n < 0 && errno != EAGAIN) {
        return;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // What Alt-Q does first.
  const bool closed = testing_support::FinishesWithin(
      testing_support::CloseDeadline, [&] { port.ClosePort(); }, [&] { done = true; });
  flooder.join();
  EXPECT_TRUE(closed) << "closing waited on the server";
}

class SerialCaseTable : public SerialCases, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialCaseTable, Holds) {
  GetParam().run(*this);
}

const SerialCase cases[] = {
    {"FlowNoneWithCtsLow", FlowNoneWithCtsLow},
    {"CtsDroppedMidStream", CtsDroppedMidStream},
    {"LockRefused", LockRefused},
    {"DeviceRemovedAndRecreated", DeviceRemovedAndRecreated},
    {"ServerRestarted", ServerRestarted},
    {"SignalRestoresThePort", SignalRestoresThePort},
    {"NegotiationFlood", NegotiationFlood},
};

INSTANTIATE_TEST_SUITE_P(Serial, SerialCaseTable, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<SerialCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
