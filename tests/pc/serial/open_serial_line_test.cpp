#include <gtest/gtest.h>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"
#include "pc/serial/serial_line.hpp"
#include "tests/pc/serial/line_test_support.hpp"
#include "tncsim/line/sim_line.hpp"

namespace {

TEST(OpenSerialLine, PicksTheBackendByAddress) {
  pc::VirtualClock clock;
  pc::Waker waker;
  for (const char* address : {"", "sim"}) {
    auto result = pc::open_serial_line(address, clock, waker, tncsim::make_sim_line);
    ASSERT_TRUE(result.line) << "'" << address << "': " << result.error;
    EXPECT_TRUE(result.error.empty());
  }
  serial_test::LoopbackServer server;
  for (const std::string scheme : {"tcp://", "rfc2217://"}) {
    auto result = pc::open_serial_line(scheme + server.host_port(), clock, waker);
    ASSERT_TRUE(result.line) << result.error;
    EXPECT_EQ(result.line->describe(), scheme + server.host_port());
    ASSERT_TRUE(server.accept_client());
    server.close_client();
  }
}

TEST(OpenSerialLine, ErrorsNameTheAddressAndTheReason) {
  pc::VirtualClock clock;
  pc::Waker waker;
  int closed_port = 0;
  {
    serial_test::LoopbackServer gone;
    closed_port = gone.port();
  }
  const std::string refused = "127.0.0.1:" + std::to_string(closed_port);
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/ttyNOSUCH9", "/dev/ttyNOSUCH9: No such file or directory"},
      {"/dev/null", "/dev/null: not a serial device"},
      {"rfc2217://" + refused, "rfc2217://" + refused + ": Connection refused"},
      {"tcp://" + refused, "tcp://" + refused + ": Connection refused"},
      {"tcp://127.0.0.1", "tcp://127.0.0.1: expected host:port"},
      {"rfc2217://127.0.0.1:99999", "rfc2217://127.0.0.1:99999: expected host:port"},
      {"serial://x",
       "serial://x: unknown kind of line (expected rfc2217://, tcp://, sim or a device)"},
  };
  for (const auto& [address, error] : cases) {
    const auto result = pc::open_serial_line(address, clock, waker);
    EXPECT_FALSE(result.line) << address;
    EXPECT_EQ(result.error, error);
  }
  const auto unknown_host = pc::open_serial_line("tcp://no-such-host.invalid:7001", clock, waker);
  EXPECT_FALSE(unknown_host.line);
  EXPECT_TRUE(unknown_host.error.starts_with("tcp://no-such-host.invalid:7001: "))
      << unknown_host.error;
}

}  // namespace
