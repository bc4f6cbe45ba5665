#include "pc/serial/pty_guard.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/clock/waker.hpp"
#include "pc/serial/device_line.hpp"
#include "pc/serial/reconnecting_line.hpp"
#include "tests/pc/serial/line_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool eventually(const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A pty the test holds by its master, as tncsim or a terminal window does.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    name = ptsname(master);
  }
  ~Pty() { close_master(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  void close_master() {
    if (master >= 0) close(master);
    master = -1;
  }
  int number() const { return std::stoi(name.substr(name.rfind('/') + 1)); }
  bool cooked() const {
    termios attributes{};
    return tcgetattr(master, &attributes) == 0 && (attributes.c_lflag & ICANON) != 0;
  }
  int master = -1;
  std::string name;
};

// A new pty under the number a closed one had, once the kernel gives it out
// again; null when another program took it meanwhile.
std::unique_ptr<Pty> pty_numbered(int number) {
  std::vector<std::unique_ptr<Pty>> lower;  // held, so the next one is higher
  for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    auto pty = std::make_unique<Pty>();
    if (pty->master < 0) return nullptr;
    if (pty->number() == number) return pty;
    if (pty->number() < number) {
      lower.push_back(std::move(pty));
    } else {
      // The old number is not free yet, or someone has it.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return nullptr;
}

// A process in a session of its own whose controlling terminal is the pty, as
// a shell in a new terminal window.
class TerminalSession {
 public:
  explicit TerminalSession(const std::string& terminal) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(hold_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(hold_[1]);
      setsid();
      // Without O_NOCTTY: the first terminal a session leader opens becomes its own.
      const int fd = open(terminal.c_str(), O_RDWR);
      const char state = fd >= 0 ? 'y' : 'n';
      [[maybe_unused]] auto written = write(ready[1], &state, 1);
      char byte;
      [[maybe_unused]] auto got = read(hold_[0], &byte, 1);
      _exit(0);
    }
    close(ready[1]);
    char state = 'n';
    started_ = read(ready[0], &state, 1) == 1 && state == 'y';
    close(ready[0]);
  }
  ~TerminalSession() {
    close(hold_[1]);
    close(hold_[0]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool started() const { return started_; }
  pid_t pid() const { return pid_; }

 private:
  int hold_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool started_ = false;
};

class Handler final : public pc::LineHandler {
 public:
  void on_receive(std::uint8_t byte) override { received += static_cast<char>(byte); }
  void on_modem_status_change(std::uint8_t) override {}
  void on_line_lost(const std::string&) override { ++losses; }
  void on_line_back() override { ++backs; }
  std::string received;  // under the line's handler lock
  std::atomic<int> losses{0};
  std::atomic<int> backs{0};
};

class PtyReconnect : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("pty_guard_" + std::to_string(getpid()));
    fs::create_directories(dir);
    link = (dir / "tnc2").string();
  }
  void TearDown() override {
    if (line) line->stop();
    fs::remove_all(dir);
  }
  // The line of a station on link, trying again every 10 ms while the line is away.
  void Open() {
    pc::LineOpener each = pc::device_line_opener(link, waker);
    pc::LineOpener counted = [this, each](int cancel_fd) {
      ++tries;
      return each(cancel_fd);
    };
    pc::SerialOpenResult first = counted(-1);
    first_error = first.error;
    first_failure = first.failure;
    line = pc::make_reconnecting_line(link, counted, std::move(first), waker, 10);
    line->start(handler);
  }
  // A few more tries of the line than now have been made, or the line is back.
  bool SeveralTriesLater() {
    const int now = tries;
    return eventually([&] { return tries >= now + 5 || handler.backs > 0; });
  }
  bool Receives(Pty& pty, char byte) {
    if (write(pty.master, &byte, 1) != 1) return false;
    return eventually([&] {
      std::lock_guard lock(line->handler_lock());
      return handler.received.find(byte) != std::string::npos;
    });
  }
  void Link(const Pty& pty) {
    fs::remove(link);
    fs::create_symlink(pty.name, link);
  }

  fs::path dir;
  std::string link;
  pc::Waker waker;
  Handler handler;
  std::atomic<int> tries{0};
  std::string first_error;
  pc::OpenFailure first_failure = pc::OpenFailure::none;
  std::unique_ptr<pc::SerialLine> line;
};

// tncsim killed with its link left behind: whatever pty takes the number next
// is not the TNC's. A link made anew by a restarted tncsim is, and is taken.
TEST_F(PtyReconnect, AStaleLinkIsNotFollowedToANewPtyButALinkMadeAnewIs) {
  auto old = std::make_unique<Pty>();
  ASSERT_GE(old->master, 0);
  Link(*old);
  Open();
  ASSERT_FALSE(line->lost()) << first_error;
  ASSERT_TRUE(Receives(*old, 'a'));
  const int number = old->number();
  old->close_master();
  ASSERT_TRUE(eventually([&] { return handler.losses == 1; }));

  struct Intruder {
    const char* what;
    bool session;   // a shell's terminal
    bool new_link;  // the link, too, was made again (to the intruder)
  };
  for (const Intruder intruder : {Intruder{"a new terminal window", true, false},
                                  Intruder{"another program's pty", false, false},
                                  Intruder{"a terminal behind a new link", true, true}}) {
    SCOPED_TRACE(intruder.what);
    auto pty = intruder.new_link ? std::make_unique<Pty>() : pty_numbered(number);
    if (!pty) GTEST_SKIP() << "another program took /dev/pts/" << number;
    if (intruder.new_link) Link(*pty);
    std::unique_ptr<TerminalSession> session;
    int held = -1;  // another program's descriptor on the pty
    if (intruder.session) {
      session = std::make_unique<TerminalSession>(pty->name);
      ASSERT_TRUE(session->started());
    } else {
      held = open(pty->name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(held, 0);
    }
    ASSERT_TRUE(SeveralTriesLater());
    EXPECT_TRUE(line->lost());
    EXPECT_EQ(handler.backs, 0);
    EXPECT_TRUE(pty->cooked()) << "the line set up " << pty->name << " as its own";
    if (held >= 0) close(held);
  }

  Pty restarted;
  Link(restarted);
  ASSERT_TRUE(eventually([&] { return handler.backs == 1; }));
  EXPECT_FALSE(restarted.cooked()) << "the line programs its new pty";
  EXPECT_TRUE(Receives(restarted, 'b'));
}

// Named directly, a pty that went away is not taken again under its number; a
// terminal is refused at the first open too, saying whose it is.
TEST_F(PtyReconnect, APtyNamedDirectlyIsNotTakenAgainNorASessionsTerminalAtAll) {
  Pty terminal;
  TerminalSession session(terminal.name);
  ASSERT_TRUE(session.started());
  link = terminal.name;
  Open();
  EXPECT_TRUE(line->lost());
  EXPECT_EQ(first_failure, pc::OpenFailure::in_use);
  EXPECT_EQ(first_error, terminal.name + ": " + terminal.name + " is the terminal of session " +
                             std::to_string(session.pid()));
  EXPECT_TRUE(terminal.cooked());
  line->stop();
  line.reset();

  auto old = std::make_unique<Pty>();
  link = old->name;
  Open();
  ASSERT_FALSE(line->lost()) << first_error;
  const int number = old->number();
  old->close_master();
  ASSERT_TRUE(eventually([&] { return handler.losses == 1; }));
  auto next = pty_numbered(number);
  if (!next) GTEST_SKIP() << "another program took /dev/pts/" << number;
  ASSERT_TRUE(SeveralTriesLater());
  EXPECT_TRUE(line->lost());
  EXPECT_TRUE(next->cooked());
}

}  // namespace
