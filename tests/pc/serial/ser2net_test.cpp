// The RFC 2217 line against Debian's ser2net serving a pty the test holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>

#include <filesystem>
#include <fstream>

#include "pc/clock/waker.hpp"
#include "pc/serial/rfc2217_line.hpp"
#include "pc/serial/tcp_connect.hpp"
#include "tests/pc/serial/child_process.hpp"
#include "tests/pc/serial/line_test_support.hpp"
#include "tests/support/free_ports.hpp"

namespace {

using testing_support::Bytes;
// Serves both as the installed check and as the program the child runs; where nothing executable
// sits at this path the test is skipped, not failed.
constexpr const char* ser2net_path = "/usr/sbin/ser2net";

// Gathers bytes until count have arrived, the wait limit passes, or read reports end or error. The
// result can be shorter than count, and also longer, since one read takes up to 512 bytes;
// comparing the whole vector therefore also catches surplus bytes that came with the last chunk.
Bytes read_fd(int fd, std::size_t count) {
  Bytes got;
  const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
  while (got.size() < count && std::chrono::steady_clock::now() < limit) {
    pollfd entry{fd, POLLIN, 0};
    // The short poll keeps read from blocking past the limit: a timeout goes back to the clock
    // check.
    if (poll(&entry, 1, 50) != 1) continue;
    std::uint8_t buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

// Polls cond every 10 ms for up to 5 s.
template <typename Condition>
bool eventually(Condition cond) {
  const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
  // The condition is tried before the clock is looked at, so it runs at least once, and once more
  // after the last sleep.
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(Ser2net, Rfc2217LineCarriesDataAndSettings) {
  if (access(ser2net_path, X_OK) != 0) GTEST_SKIP() << ser2net_path << " is not installed";
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);

  const auto dir =
      std::filesystem::temp_directory_path() / ("ser2net_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  int port = 0;
  { port = testing_support::FreeListenPorts(); }
  const auto config = dir / "ser2net.yaml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before ser2net starts and reads it. The port opens at 9600 with one stop bit, so 4800 and
  // two stop bits can only come from the line's commands.
  std::ofstream(config) << "connection: &pty\n"
                        << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port << "\n"
                        << "  connector: serialdev," << slave << ",9600n81,local\n";
  testing_support::ChildProcess ser2net(
      {ser2net_path, "-n", "-u", "-c", config.string(), "-P", (dir / "ser2net.pid").string()},
      (dir / "ser2net.log").string());
  const std::string host_port = "127.0.0.1:" + std::to_string(port);
  pc::Waker waker;
  pc::SerialOpenResult opened;
  // The child needs time to start listening, so opening is retried; each try replaces opened, and
  // the message shows the last error.
  ASSERT_TRUE(eventually([&] {
    opened = pc::open_rfc2217_line("rfc2217://" + host_port, host_port, waker);
    return opened.line != nullptr;
  })) << "ser2net did not listen: "
      << opened.error;
  auto& line = *opened.line;
  testing_support::RecordingHandler handler;
  line.start(handler);

  line.set_divisor(24);
  line.set_line_control(0x07);  // 8 data bits, 2 stop bits
  line.set_modem_control(pc::uart::mcr_dtr | pc::uart::mcr_rts);
  // The settings reach the pty once ser2net has opened it and taken the commands.
  termios attributes{};
  // The master side reports the settings made on the slave side. Speed and stop bits travel as
  // separate commands, so both must hold in the same look.
  EXPECT_TRUE(eventually([&] {
    return tcgetattr(master, &attributes) == 0 && cfgetospeed(&attributes) == B4800 &&
           (attributes.c_cflag & CSTOPB) != 0;
  })) << "speed "
      << cfgetospeed(&attributes);

  // Bytes that a Telnet stream or a terminal would treat specially: 0xFF must be doubled on the
  // wire and undoubled again, alone and in a pair, while 0x00, 0x0D and 0x03 must pass the pty
  // unchanged.
  const Bytes out{'c', 'm', 'd', ':', 0xFF, 0x00, 0x0D, 0xFF, 0xFF, 0x03};
  for (const auto byte : out) line.write_byte(byte);
  EXPECT_EQ(read_fd(master, out.size()), out);
  ASSERT_EQ(write(master, out.data(), out.size()), static_cast<ssize_t>(out.size()));
  EXPECT_EQ(handler.wait_bytes(out.size()), out);
  // ser2net reads the pty's modem lines (it has none) and notifies them: the
  // line takes the server's word over its start-up assumption of CTS on.
  const auto statuses = handler.wait_statuses(1);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(line.modem_status(), statuses.back());

  // The line stops while its server still runs, and the directory goes last because the child's
  // configuration, pid file and log lie in it.
  line.stop();
  ser2net.stop();
  close(master);
  std::filesystem::remove_all(dir);
}

}  // namespace
