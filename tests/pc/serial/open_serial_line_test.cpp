/*
 * Opens serial lines by address and checks what comes back, on success and on failure. The working
 * addresses lead to the simulator or to a loopback server, and the network lines must describe
 * themselves by the address they were given. The failing ones are compared on error text, on the
 * kind of failure and on whether a line came along. An unavailable address still yields a line,
 * which starts out lost; an unusable one yields none.
 */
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
  testing_support::LoopbackServer server;
  for (const std::string scheme : {"tcp://", "rfc2217://"}) {
    auto result = pc::open_serial_line(scheme + server.host_port(), clock, waker);
    ASSERT_TRUE(result.line) << result.error;
    EXPECT_EQ(result.line->describe(), scheme + server.host_port());
    ASSERT_TRUE(server.accept_client());
    // accept_client() overwrites the stored descriptor, so this connection is closed before the
    // next scheme's is accepted.
    server.close_client();
  }
}

TEST(OpenSerialLine, ErrorsNameTheAddressAndTheReason) {
  pc::VirtualClock clock;
  pc::Waker waker;
  int closed_port = 0;
  {
    // The server picks a free port and its destructor closes the listener, so after this block a
    // connection to that port is refused.
    testing_support::LoopbackServer gone;
    closed_port = gone.port();
  }
  const std::string refused = "127.0.0.1:" + std::to_string(closed_port);
  // What is not there now is tried again (a line comes with the error); what never
  // can be gives no line.
  struct Case {
    std::string address;
    std::string error;
    pc::OpenFailure failure;
  };
  using enum pc::OpenFailure;
  // /dev/null can be opened but is no terminal, and port 99999 is above 65535; trying again would
  // change neither, hence unusable.
  const Case cases[] = {
      {"/dev/ttyNOSUCH9", "/dev/ttyNOSUCH9: No such file or directory", unavailable},
      {"/dev/null", "/dev/null: not a serial device", unusable},
      {"rfc2217://" + refused, "rfc2217://" + refused + ": Connection refused", unavailable},
      {"tcp://" + refused, "tcp://" + refused + ": Connection refused", unavailable},
      {"tcp://127.0.0.1", "tcp://127.0.0.1: expected host:port", unusable},
      {"rfc2217://127.0.0.1:99999", "rfc2217://127.0.0.1:99999: expected host:port", unusable},
      {"serial://x",
       "serial://x: unknown kind of line (expected rfc2217://, tcp://, sim or a device)", unusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto result = pc::open_serial_line(c.address, clock, waker);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.line != nullptr, c.failure == unavailable);
    if (result.line) {
      EXPECT_TRUE(result.line->lost());
      EXPECT_EQ(result.line->describe(), c.address);
    }
  }
  // The reason comes from the name lookup and its wording varies between systems, so only the
  // address prefix is compared.
  const auto unknown_host = pc::open_serial_line("tcp://no-such-host.invalid:7001", clock, waker);
  EXPECT_EQ(unknown_host.failure, unavailable);
  EXPECT_TRUE(unknown_host.error.starts_with("tcp://no-such-host.invalid:7001: "))
      << unknown_host.error;
}

}  // namespace
