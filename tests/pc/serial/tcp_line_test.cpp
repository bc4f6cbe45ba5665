#include "pc/serial/tcp_line.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pc/clock/waker.hpp"
#include "tests/pc/serial/line_test_support.hpp"

namespace {

using testing_support::Bytes;

TEST(TcpLine, RawBytesBothWaysCtsOnAndLostWhenThePeerCloses) {
  testing_support::LoopbackServer server;
  pc::Waker waker;
  testing_support::RecordingHandler handler;
  const std::string address = "tcp://" + server.host_port();
  auto result = pc::open_tcp_line(address, server.host_port(), waker);
  ASSERT_TRUE(result.line) << result.error;
  ASSERT_TRUE(server.accept_client());
  auto& line = *result.line;
  EXPECT_EQ(line.describe(), address);
  line.start(handler);
  // 0xFF is an ordinary byte here: nothing doubled either way.
  const Bytes bytes{0xFF, 0x00, 0xFD, 'a', 0xFF};
  for (const auto byte : bytes) line.write_byte(byte);
  EXPECT_EQ(server.read_at_least(bytes.size()), bytes);
  server.send_bytes(bytes);
  EXPECT_EQ(handler.wait_bytes(bytes.size()), bytes);
  line.set_modem_control(0);  // no modem lines to lower
  EXPECT_NE(line.modem_status() & pc::uart::msr_cts, 0);

  server.close_client();
  const auto reasons = handler.wait_lost();
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0], address + ": connection closed by the peer");
  EXPECT_TRUE(line.lost());
  line.write_byte('x');  // no SIGPIPE, no failure
  line.stop();
}

TEST(TcpLine, UnreachableAddressIsAnErrorNamingIt) {
  pc::Waker waker;
  int closed_port = 0;
  {
    testing_support::LoopbackServer gone;  // a port that was free a moment ago
    closed_port = gone.port();
  }
  const std::string host_port = "127.0.0.1:" + std::to_string(closed_port);
  const auto refused = pc::open_tcp_line("tcp://" + host_port, host_port, waker);
  EXPECT_FALSE(refused.line);
  EXPECT_EQ(refused.error, "tcp://" + host_port + ": Connection refused");
  const auto malformed = pc::open_tcp_line("tcp://nowhere", "nowhere", waker);
  EXPECT_EQ(malformed.error, "tcp://nowhere: expected host:port");
}

// The transmitter counts as empty only while at most a FIFO's worth of bytes
// waits unsent: a writer that honours it stops within 16 bytes of a peer that
// stops taking them, instead of filling the socket's send buffer as well.
TEST(TcpLine, TransmitterIsFullOnceMoreThanAFifoWaitsUnsent) {
  testing_support::LoopbackServer server(4096);
  pc::Waker waker;
  testing_support::RecordingHandler handler;
  auto result = pc::open_tcp_line("tcp://" + server.host_port(), server.host_port(), waker);
  ASSERT_TRUE(result.line) << result.error;
  ASSERT_TRUE(server.accept_client());
  auto& line = *result.line;
  line.start(handler);
  // The server reads nothing: write while the transmitter says so, until it stays full.
  Bytes written;
  auto full_since = std::chrono::steady_clock::now();
  while (written.size() < 4 * 1024 * 1024) {
    if ((line.line_status() & pc::uart::lsr_thr_empty) != 0) {
      written.push_back(static_cast<std::uint8_t>(written.size() * 13));
      line.write_byte(written.back());
      full_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - full_since > std::chrono::milliseconds(300)) {
      break;
    }
  }
  ::testing::Test::RecordProperty("written", static_cast<int>(written.size()));
  // The peer's kernel holds at most its receive buffer; beyond it, a FIFO's worth.
  EXPECT_LE(written.size(), static_cast<std::size_t>(server.receive_buffer()) + 17)
      << "receive buffer " << server.receive_buffer();
  EXPECT_GT(written.size(), 17u);
  // Nothing lost, nothing reordered.
  EXPECT_EQ(server.read_at_least(written.size()), written);
  line.stop();
}

}  // namespace
