#include "pc/serial/rfc2217_line.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "pc/clock/waker.hpp"
#include "pc/serial/rfc2217_codec.hpp"
#include "tests/pc/serial/line_test_support.hpp"
#include "tests/support/finishes_within.hpp"

namespace {

namespace tn = pc::telnet;
using testing_support::Bytes;
using testing_support::contains;

Bytes com(std::uint8_t command, std::uint8_t value) {
  return tn::com_port_command(command, value);
}

class Rfc2217Line : public ::testing::Test {
 protected:
  void SetUp() override {
    auto result =
        pc::open_rfc2217_line("rfc2217://" + server_.host_port(), server_.host_port(), waker_);
    ASSERT_TRUE(result.line) << result.error;
    line_ = std::move(result.line);
    ASSERT_TRUE(server_.accept_client());
    line_->start(handler_);
  }
  // Waits (bounded) for the needle in everything the client sent since the last clear.
  bool client_sent(const Bytes& needle) {
    return contains(server_.read_until([&](const Bytes& b) { return contains(b, needle); }),
                    needle);
  }

  testing_support::LoopbackServer server_;
  pc::Waker waker_;
  testing_support::RecordingHandler handler_;
  std::unique_ptr<pc::SerialLine> line_;
};

TEST_F(Rfc2217Line, SettingsWaitForTheOptionThenGoOutAsCommands) {
  EXPECT_TRUE(client_sent({255, tn::will, 44}));
  EXPECT_TRUE(client_sent({255, tn::will, 0}));
  EXPECT_TRUE(client_sent({255, tn::do_, 0}));
  // Set before the server agreed: held back, not sent into a plain Telnet stream.
  line_->set_divisor(24);
  line_->set_line_control(0x1E);  // 7 data bits, even parity, 2 stop bits
  line_->set_modem_control(pc::uart::mcr_dtr | pc::uart::mcr_rts | pc::uart::mcr_out2);
  line_->write_byte('!');  // data waits for nothing
  EXPECT_TRUE(client_sent({'!'}));
  EXPECT_FALSE(contains(server_.read_for(std::chrono::milliseconds(200)),
                        tn::com_port_baudrate(tn::com::set_baudrate, 4800)));

  server_.clear_input();
  server_.send_bytes({255, tn::do_, 44, 255, tn::will, 0, 255, tn::do_, 0});
  EXPECT_TRUE(client_sent(tn::com_port_baudrate(tn::com::set_baudrate, 4800)));
  EXPECT_TRUE(client_sent(com(tn::com::set_datasize, 7)));
  EXPECT_TRUE(client_sent(com(tn::com::set_parity, tn::com::parity_even)));
  EXPECT_TRUE(client_sent(com(tn::com::set_stopsize, tn::com::stopsize_2)));
  EXPECT_TRUE(client_sent(com(tn::com::set_control, tn::com::control_dtr_on)));
  EXPECT_TRUE(client_sent(com(tn::com::set_control, tn::com::control_rts_on)));
  EXPECT_TRUE(client_sent(com(tn::com::set_control, tn::com::control_break_off)));
  EXPECT_TRUE(client_sent(com(tn::com::set_modemstate_mask, 0xFF)));
  const Bytes after_agreement = server_.read_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(contains(after_agreement, {255, tn::will, 44})) << "the DO was an answer";

  // Once agreed, each change goes out at once, without waiting for the answer.
  server_.clear_input();
  line_->set_modem_control(pc::uart::mcr_out2);  // held off: DTR and RTS drop
  EXPECT_TRUE(client_sent(com(tn::com::set_control, tn::com::control_dtr_off)));
  EXPECT_TRUE(client_sent(com(tn::com::set_control, tn::com::control_rts_off)));
  line_->set_line_control(0x1E | pc::uart::lcr_break);
  EXPECT_TRUE(client_sent(com(tn::com::set_control, tn::com::control_break_on)));
  line_->set_line_control(0x1E);
  EXPECT_TRUE(client_sent(com(tn::com::set_control, tn::com::control_break_off)));
  line_->set_divisor(767);
  EXPECT_TRUE(client_sent(tn::com_port_baudrate(tn::com::set_baudrate, 150)));
}

TEST_F(Rfc2217Line, DataIacDoubledAndUndoubledAndCtsFromNotifications) {
  line_->write_byte(0xFF);
  line_->write_byte('a');
  EXPECT_TRUE(client_sent({0xFF, 0xFF, 'a'}));

  // Data with a doubled IAC, a reply to a control command (ignored) and
  // negotiations in the middle: only the data reaches the handler.
  EXPECT_NE(line_->modem_status() & pc::uart::msr_cts, 0) << "ready until told otherwise";
  Bytes from_server{'x', 0xFF, 0xFF, 'y'};
  const Bytes reply = com(tn::com::server_offset + tn::com::set_control, 8);
  from_server.insert(from_server.end(), reply.begin(), reply.end());
  from_server.insert(from_server.end(), {255, tn::will, 3, 'z'});
  server_.send_bytes(from_server);
  EXPECT_EQ(handler_.wait_bytes(4), (Bytes{'x', 0xFF, 'y', 'z'}));

  // CTS drops and comes back (the delta bit in the low nibble is not a line).
  server_.send_bytes(com(tn::com::server_offset + tn::com::notify_modemstate, 0x01 | 0x20));
  EXPECT_EQ(handler_.wait_statuses(1), (std::vector<std::uint8_t>{0x20}));
  EXPECT_EQ(line_->modem_status() & pc::uart::msr_cts, 0);
  server_.send_bytes(com(tn::com::server_offset + tn::com::notify_modemstate, 0x11 | 0x20));
  EXPECT_EQ(handler_.wait_statuses(2), (std::vector<std::uint8_t>{0x20, 0x30}));
  EXPECT_NE(line_->modem_status() & pc::uart::msr_cts, 0);
}

TEST_F(Rfc2217Line, ServerClosingLosesTheLine) {
  server_.close_client();
  const auto reasons = handler_.wait_lost();
  ASSERT_EQ(reasons.size(), 1u);
  // Closed or reset (the server left our negotiation unread): either way named.
  EXPECT_TRUE(reasons[0].starts_with("rfc2217://" + server_.host_port() + ": ")) << reasons[0];
  line_->set_modem_control(0);  // nothing to send it to: no failure
  line_->stop();
}

// A server that floods negotiations and reads none of the answers: the answers
// queue without blocking the reader thread under a lock, and closing does not
// wait on the network.
TEST(Rfc2217Flood, ANegotiationFloodNeverHoldsTheClose) {
  testing_support::LoopbackServer server(4096);
  pc::Waker waker;
  testing_support::RecordingHandler handler;
  auto result = pc::open_rfc2217_line("rfc2217://" + server.host_port(), server.host_port(), waker);
  ASSERT_TRUE(result.line) << result.error;
  ASSERT_TRUE(server.accept_client());
  auto& line = *result.line;
  line.start(handler);
  // Each WILL and WONT of suppress-go-ahead changes the option, so each is answered.
  Bytes flood;
  for (int i = 0; i < 20000; ++i) {
    flood.insert(flood.end(), {255, tn::do_, 44, 255, tn::will, 3, 255, tn::wont, 3});
  }
  std::atomic<bool> done{false};
  std::thread flooder([&] {
    std::size_t at = 0;
    while (!done) {
      const ssize_t sent = send(server.client_fd(), flood.data() + at, flood.size() - at,
                                MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        at = (at + static_cast<std::size_t>(sent)) % flood.size();
      } else if (sent < 0 && errno != EAGAIN) {
        return;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  // Long enough for the answers to fill every buffer on the way.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const bool closed = testing_support::FinishesWithin(
      testing_support::CloseDeadline,
      [&] {
        line.set_modem_control(0);
        line.write_byte('q');
        line.stop();
      },
      [&] { done = true; });
  flooder.join();
  EXPECT_TRUE(closed) << "closing waited on the server";
}

}  // namespace
