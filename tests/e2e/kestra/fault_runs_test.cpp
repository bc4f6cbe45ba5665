// kestra under faults from the line, in a real terminal (a tmux pane), each case
// stating what the operator sees: a flood without line ends into the converse
// loop, into pix mode's text display and into a scan, a TNC that holds CTS low,
// and a device that goes away and comes back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/pc/serial/line_test_support.hpp"
#include "tests/support/free_ports.hpp"
#include "tests/support/program_path.hpp"
#include "tests/support/tmux_fixture.hpp"
#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Resident kilobytes of a process, 0 once it is gone.
long ResidentKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

class FaultRuns : public testing_support::TmuxFixture {
 protected:
  void SetUp() override {
    // Short, so the pty's path fits on one row of the credit block.
    if (!StartTmux("kflt", {"kestra"})) return;
    kestra = Program("kestra");
    // The test holds the pty's master: it is the TNC.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
  }
  void TearDown() override {
    if (tmux && tmux->Running("kestra")) {
      [[maybe_unused]] const bool sent = tmux->Send("kestra", "M-q");
      for (int attempt = 0; attempt < 200 && tmux->Running("kestra"); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (master >= 0) close(master);
  }

  // kestra on the pty (or on com3); returns its process id.
  int StartKestra(const std::string& com3 = {}) {
    const std::string port = com3.empty() ? slave : com3;
    // exec: the pane's process is kestra. No quarantine of freed memory in the
    // sanitizer build, so its resident size is the program's own.
    EXPECT_TRUE(tmux->Start("kestra", "ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=0 exec " +
                                          kestra.string() + " --display tty --com3 " + port));
    EXPECT_TRUE(tmux->WaitFor("kestra", "COM3: " + port));
    EXPECT_TRUE(tmux->WaitFor("kestra", "\u2550\u2550 KESTRA \u2550\u2550"));
    const std::string pid = testing_support::Shell("tmux -S " + (tmux->dir() / "socket").string() +
                                                   " display -p -t kestra '#{pane_pid}'");
    return std::stoi(pid);
  }
  // What kestra wrote to the line so far.
  void ReadWire() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) return;
      wire.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // Ten megabytes of 'x' without a line end into kestra, as fast as it takes them;
  // midway runs once, half-way. Fails when kestra's resident size grows by more
  // than a few megabytes after a two-megabyte warm-up (the allocator and the
  // terminal's buffers), when it stops taking bytes, or when the line never
  // refused a write (a pty has no RTS: while kestra holds the TNC off, the pty's
  // buffer fills and the writes stop).
  void Flood(int pid, const std::function<void()>& midway) {
    ASSERT_GT(ResidentKb(pid), 0);
    constexpr std::size_t warm_up_bytes = 2u << 20;
    constexpr std::size_t flood_bytes = 10u << 20;
    const std::string chunk(4096, 'x');
    std::size_t sent = 0;
    long start_kb = 0;
    long most_kb = 0;
    bool midway_done = false;
    std::size_t next_sample = 0;
    int held = 0;  // writes the line refused: kestra holding the TNC off
    const auto start = Clock::now();
    auto stalled_since = Clock::now();
    while (sent < flood_bytes && Clock::now() - stalled_since < std::chrono::seconds(20)) {
      const ssize_t n = write(master, chunk.data(), std::min(chunk.size(), flood_bytes - sent));
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        stalled_since = Clock::now();
      } else {
        ASSERT_TRUE(n < 0 && errno == EAGAIN) << "the line broke";
        ++held;
        pollfd entry{master, POLLOUT, 0};
        poll(&entry, 1, 50);
      }
      if (!midway_done && sent >= flood_bytes / 2) {
        midway();
        midway_done = true;
      }
      ReadWire();
      if (start_kb == 0 && sent >= warm_up_bytes) start_kb = most_kb = ResidentKb(pid);
      if (start_kb != 0 && sent >= next_sample) {
        most_kb = std::max(most_kb, ResidentKb(pid));
        next_sample = sent + 256 * 1024;
      }
    }
    ASSERT_EQ(sent, flood_bytes) << "kestra stopped taking bytes";
    most_kb = std::max(most_kb, ResidentKb(pid));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    ::testing::Test::RecordProperty("resident_growth_kb", static_cast<int>(most_kb - start_kb));
    ::testing::Test::RecordProperty("flood_ms", static_cast<int>(ms));
    ::testing::Test::RecordProperty("writes_held_off", held);
    std::printf("flood: %zu bytes in %lld ms, held off %d times, resident +%ld kB\n", sent,
                static_cast<long long>(ms), held, most_kb - start_kb);
    EXPECT_LT(most_kb - start_kb, 4 * 1024) << "kestra grew with the flood";
    EXPECT_GT(held, 0) << "the flood was never held off";
  }
  // Writes 'x' as fast as the line takes it for the time given; the bytes taken.
  std::size_t WriteFor(std::chrono::milliseconds time) {
    const std::string chunk(4096, 'x');
    std::size_t taken = 0;
    for (const auto end = Clock::now() + time; Clock::now() < end;) {
      const ssize_t n = write(master, chunk.data(), chunk.size());
      if (n > 0) {
        taken += static_cast<std::size_t>(n);
      } else {
        pollfd entry{master, POLLOUT, 0};
        poll(&entry, 1, 50);
      }
      ReadWire();
    }
    return taken;
  }
  // Waits up to ten seconds for part on the line from kestra.
  bool WaitForWire(const std::string& part) {
    for (auto end = Clock::now() + std::chrono::seconds(10);
         wire.find(part) == std::string::npos && Clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ReadWire();
    }
    return wire.find(part) != std::string::npos;
  }
  // Waits up to ten seconds for part to leave kestra's screen.
  bool WaitUntilGone(const std::string& part) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (tmux->Screen("kestra").find(part) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Alt-Q, and kestra is gone within ten seconds.
  bool EndWithAltQ() {
    if (!tmux->Send("kestra", "M-q")) return false;
    for (int attempt = 0; attempt < 200 && tmux->Running("kestra"); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !tmux->Running("kestra");
  }

  fs::path kestra;
  int master = -1;
  std::string slave;
  std::string wire;
};

// Ten megabytes of one character and no line end, as fast as kestra takes them:
// its memory does not grow with them (after the first two megabytes, which warm
// up the allocator and the terminal's buffers, it stays within a few megabytes
// while eight more go through), typing goes out on the line in the middle of it,
// and the screen is the receive window's lines of that character with the title
// rule still in place.
TEST_F(FaultRuns, TenMegabytesWithoutLineEndsIntoTheConverseLoop) {
  const int pid = StartKestra();
  ASSERT_GT(pid, 0);
  ASSERT_NO_FATAL_FAILURE(Flood(pid, [&] {
    ASSERT_TRUE(tmux->Send("kestra", "-l typed"));
    ASSERT_TRUE(tmux->Send("kestra", "Enter"));
  }));
  EXPECT_TRUE(WaitForWire("typed\r")) << "typing never went out: " << wire;
  ASSERT_TRUE(tmux->WaitFor("kestra", std::string(80, 'x')));
  EXPECT_TRUE(tmux->WaitFor("kestra", "\u2550\u2550 KESTRA \u2550\u2550"));
  EXPECT_TRUE(EndWithAltQ());
}

// The same flood into pix mode's text display, which shows every byte: memory
// stays put, typing there goes out to the TNC in the middle of it, and Esc leaves
// pix mode for the terminal page, which Alt-Q ends.
TEST_F(FaultRuns, TenMegabytesWithoutLineEndsIntoPixModeText) {
  const int pid = StartKestra();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(tmux->Send("kestra", "C-a"));
  ASSERT_TRUE(tmux->WaitFor("kestra", "Waiting incomming."));
  ASSERT_NO_FATAL_FAILURE(Flood(pid, [&] { ASSERT_TRUE(tmux->Send("kestra", "-l typed")); }));
  EXPECT_TRUE(WaitForWire("typed")) << "typing never went out: " << wire;
  ASSERT_TRUE(tmux->WaitFor("kestra", std::string(80, 'x')));
  ASSERT_TRUE(tmux->Send("kestra", "Escape"));
  EXPECT_TRUE(tmux->WaitFor("kestra", "\u2550\u2550 KESTRA \u2550\u2550"));
  EXPECT_TRUE(EndWithAltQ());
}

// The flood into a scan, every byte painted on the graphics page: memory stays
// put, PgUp in the middle of it changes the scan count (shown once the scan is
// over); while the picture viewer (Alt-D) waits for a key no byte is taken, so
// the line takes no more than the pty and the receive ring hold until a key ends
// the viewer; F10 ends the scan with the TNC's command character and brings the
// text display back, and Esc and Alt-Q still work.
TEST_F(FaultRuns, TenMegabytesIntoAScan) {
  const int pid = StartKestra();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(tmux->Send("kestra", "C-a"));
  ASSERT_TRUE(tmux->WaitFor("kestra", "Waiting incomming."));
  ASSERT_TRUE(tmux->Send("kestra", "F1"));
  ASSERT_TRUE(WaitUntilGone("Waiting incomming.")) << "the scan never showed the graphics page";
  std::size_t taken_in_viewer = 0;
  ASSERT_NO_FATAL_FAILURE(Flood(pid, [&] {
    ASSERT_TRUE(tmux->Send("kestra", "PageUp"));
    ASSERT_TRUE(tmux->Send("kestra", "M-d"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    taken_in_viewer = WriteFor(std::chrono::seconds(2));
    ASSERT_TRUE(tmux->Send("kestra", "Space"));
  }));
  std::printf("taken while the viewer waited: %zu bytes\n", taken_in_viewer);
  EXPECT_LT(taken_in_viewer, 256u * 1024) << "the viewer's wait did not hold the TNC off";
  // What the pty and the receive ring still hold goes onto the page within
  // milliseconds; after F10 it would scroll the text display's lines away.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(tmux->Send("kestra", "F10"));
  EXPECT_TRUE(WaitForWire("\x03")) << "F10 sent no command character: " << wire;
  ASSERT_TRUE(tmux->WaitFor("kestra", "Waiting incomming."));
  ASSERT_TRUE(tmux->Send("kestra", "M-c"));
  EXPECT_TRUE(tmux->WaitFor("kestra", "Current Scan Count is 1"));
  ASSERT_TRUE(tmux->Send("kestra", "Escape"));
  EXPECT_TRUE(tmux->WaitFor("kestra", "\u2550\u2550 KESTRA \u2550\u2550"));
  EXPECT_TRUE(EndWithAltQ());
}

// A TNC that never raises CTS (tncsim over RFC 2217, where CTS is seen): a typed
// key shows the wait message, then after some seconds the hint about cables
// without CTS; another key opens the operator's prompt, N gives the wait up and
// the message goes, and kestra still takes its keys (Alt-Q ends it).
TEST_F(FaultRuns, CtsHeldLowWaitMessageOperatorInterruptAndN) {
  const fs::path tncsim = testing_support::ProgramPath(STATION_BINARY_DIR, "tncsim");
  if (!fs::exists(tncsim)) FAIL() << "tncsim is not built: " << tncsim;
  const int tncsim_port = testing_support::FreeListenPorts();
  ASSERT_GT(tncsim_port, 0);
  ASSERT_TRUE(tmux->Start("sim", "exec " + tncsim.string() + " --tncs 1 --cts-low 1 --pty-dir " +
                                     (tmux->dir() / "ptys").string() + " --rfc2217-port " +
                                     std::to_string(tncsim_port)));
  ASSERT_TRUE(tmux->WaitFor("sim", "Ready"));
  StartKestra("rfc2217://127.0.0.1:" + std::to_string(tncsim_port));

  ASSERT_TRUE(tmux->Send("kestra", "-l a"));
  ASSERT_TRUE(tmux->WaitFor("kestra", "Waiting CTS from TNC"));
  // About five seconds on; WaitFor gives ten.
  ASSERT_TRUE(tmux->WaitFor("kestra", "start kestra with --flow none"));
  ASSERT_TRUE(tmux->Send("kestra", "-l x"));
  ASSERT_TRUE(tmux->WaitFor("kestra", "Operator Interrupt"));
  ASSERT_TRUE(tmux->WaitFor("kestra", "Continue Y/N :"));
  ASSERT_TRUE(tmux->Send("kestra", "-l N"));
  bool cleared = false;
  for (int attempt = 0; attempt < 200 && !cleared; ++attempt) {
    const std::string screen = tmux->Screen("kestra");
    cleared = screen.find("Waiting CTS") == std::string::npos &&
              screen.find("Operator Interrupt") == std::string::npos;
    if (!cleared) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(cleared) << "the wait or the prompt stayed:\n" << tmux->Screen("kestra");
  ASSERT_TRUE(tmux->Send("kestra", "M-q"));
  for (int attempt = 0; attempt < 200 && tmux->Running("kestra"); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(tmux->Running("kestra")) << "Alt-Q did not end kestra:\n" << tmux->Screen("kestra");
}

// A USB adapter pulled out while kestra talks through it, and plugged in again:
// one report that the port is not open (not one a pass), then that it is back,
// and typing reaches the new device. The device is a pty behind a fixed link, so
// it can be taken away and made again under the same name.
TEST_F(FaultRuns, DeviceGoneIsReportedOnceAndTheNewOneIsTaken) {
  close(master);
  master = -1;
  const fs::path link = tmux->dir() / "ttyUSB0";
  const auto plug_in = [&] {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    fs::create_symlink(ptsname(master), link);
  };
  const auto pull_out = [&] {
    close(master);
    master = -1;
    fs::remove(link);
  };
  ASSERT_NO_FATAL_FAILURE(plug_in());
  StartKestra(link.string());

  pull_out();
  ASSERT_TRUE(tmux->WaitFor("kestra", "COM3 is not open"));
  // Many passes of the converse loop later, still the one report.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(testing_support::Count(tmux->Screen("kestra"), "COM3 is not open"), 1u)
      << tmux->Screen("kestra");

  ASSERT_NO_FATAL_FAILURE(plug_in());
  ASSERT_TRUE(tmux->WaitFor("kestra", "COM3 is back"));
  ASSERT_TRUE(tmux->Send("kestra", "-l again"));
  ASSERT_TRUE(tmux->Send("kestra", "Enter"));
  for (auto end = Clock::now() + std::chrono::seconds(10);
       wire.find("again\r") == std::string::npos && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReadWire();
  }
  EXPECT_NE(wire.find("again\r"), std::string::npos) << "typing never reached the new device";
}

}  // namespace
