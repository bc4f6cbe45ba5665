// The bridge between tncsim's TNCs and an AX.25 stack, against a fake AGW
// interface in-process: registration, connects both ways, data in packets,
// the outstanding-frames window on CTS, transparent mode, and the stack
// absent, refusing or going away.
#include "tncsim/agw/agw_bridge.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "pc/clock/clock.hpp"
#include "tests/support/fake_agw_server.hpp"
#include "tncsim/engine/simulator.hpp"

namespace tncsim {
namespace {

namespace kind = agw::kind;
using testing_support::FakeAgwServer;

// A port nobody listens on now.
int unused_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose, and getsockname tells which it took. The socket never listens,
  // so a connect to that port is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Runs one simulated TNC with a bridge to whatever address a test gives. Tests type as the
// computer would, read the TNC's output through shown_until, and look at the server's recorded
// frames for the other side. The members are declared in order of use: the simulator refers to the
// clock, and the bridge to the simulator.
class AgwBridgeTest : public ::testing::Test {
 protected:
  void start_bridge(const std::string& address) {
    bridge.emplace(simulator, AgwOptions{.address = address, .connect_timeout_ms = 1000});
    // The result text is kept, not asserted, because one test opens a bridge with no stack behind
    // it.
    opened = bridge->open();
    simulator.start();
    bridge->start();
  }
  void TearDown() override {
    // The bridge goes first, while the simulator it refers to is still running.
    bridge.reset();
    simulator.stop();
  }
  TncPort& tnc() { return simulator.port(0); }
  void type(std::string_view text) {
    for (const char c : text) tnc().write(static_cast<std::uint8_t>(c));
  }
  // Reads what the TNC shows until part is in it (bounded); everything since the last call.
  std::string shown_until(std::string_view part) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uint8_t buffer[1024];
    while (shown.find(part) == std::string::npos && std::chrono::steady_clock::now() < limit) {
      const std::size_t n = tnc().read(buffer);
      shown.append(reinterpret_cast<const char*>(buffer), n);
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Hands over all text gathered, including any that came in the same read after part, and
    // starts the next call empty. On a timeout the text so far is returned, so the caller's
    // comparison fails and shows it.
    return std::exchange(shown, {});
  }
  void connect_to_n0bbb() {
    type("C N0BBB\r");
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_NE(shown_until("*** CONNECTED to N0BBB\r\n").find("*** CONNECTED to N0BBB\r\n"),
              std::string::npos);
  }

  pc::RealClock clock;
  // With command echo on, the expected texts below begin with the typed command.
  Simulator simulator{clock, SimulatorOptions{.tnc_count = 1, .command_echo = true}};
  std::optional<AgwBridge> bridge;
  std::string opened;
  std::string shown;
};

TEST_F(AgwBridgeTest, RegistersConnectsTalksInPacketsAndDisconnects) {
  FakeAgwServer server;
  start_bridge(server.address());
  EXPECT_EQ(opened, "AX.25 stack: AGW interface at " + server.address());
  ASSERT_TRUE(server.wait_for_kind(kind::register_call));
  EXPECT_EQ(server.frames_of(kind::register_call)[0].call_from, "N0CALL-1");

  type("MYCALL N0AAA\r");
  // Waits for the second registration in all, the first being the one for N0CALL-1 at start. The
  // old call must have been given up by then, as the next line reads that frame without waiting.
  ASSERT_TRUE(server.wait_for_kind(kind::register_call, 2));
  EXPECT_EQ(server.frames_of(kind::unregister_call).at(0).call_from, "N0CALL-1");
  EXPECT_EQ(server.frames_of(kind::register_call)[1].call_from, "N0AAA");

  connect_to_n0bbb();
  const auto connects = server.frames_of(kind::connect);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].call_from, "N0AAA");
  EXPECT_EQ(connects[0].call_to, "N0BBB");

  // A line longer than PACLEN goes as packets of at most 128 bytes.
  std::string line;
  for (int i = 0; i < 300; ++i) line += static_cast<char>('a' + i % 26);
  line += '\r';
  type(line);
  // Waits on the byte total, not on a number of frames, since the split is left open: 301 bytes
  // need at least three packets, such as 128, 128 and 45.
  ASSERT_TRUE(server.wait_until([&] { return server.data_sent().size() >= line.size(); }));
  EXPECT_EQ(server.data_sent(), line);
  for (const auto& frame : server.frames_of(kind::data)) {
    EXPECT_LE(frame.data.size(), 128u);
    EXPECT_EQ(frame.pid, agw::pid_no_layer3);
    EXPECT_EQ(frame.call_from, "N0AAA");
    EXPECT_EQ(frame.call_to, "N0BBB");
  }

  server.send(kind::data, "N0BBB", "N0AAA", "hello back\r");
  server.send(kind::data, "N0CCC", "N0AAA", "not on our link\r");
  // The exact match also shows that the long line typed while linked was not echoed.
  EXPECT_EQ(shown_until("hello back\r"), "hello back\r");

  // The stack is asked whether it has sent everything before the disconnect.
  type(
      "\x03"
      "D\r");
  ASSERT_TRUE(server.wait_for_kind(kind::disconnect));
  EXPECT_FALSE(server.frames_of(kind::outstanding_on_link).empty());
  EXPECT_NE(shown_until("*** DISCONNECTED\r\n").find("*** DISCONNECTED\r\n"), std::string::npos);
  EXPECT_EQ(shown.find("not on our link"), std::string::npos);
}

TEST_F(AgwBridgeTest, IncomingConnectsRemoteDisconnectAndRefusals) {
  FakeAgwServer server;
  server.confirm_connects = false;
  // Both switches must be set before the bridge starts, because it registers its call straight
  // away.
  server.accept_registrations = false;
  start_bridge(server.address());
  EXPECT_NE(
      shown_until("refused MYCALL N0CALL-1\r\n")
          .find("*** the AX.25 stack at " + server.address() + " refused MYCALL N0CALL-1\r\n"),
      std::string::npos);
  type("C N0BBB\r");
  EXPECT_EQ(shown_until("cmd:"), "C N0BBB\r\n*** retry count exceeded\r\n*** DISCONNECTED\r\ncmd:");

  server.send(kind::connect, "N0BBB", "N0CALL-1", "*** CONNECTED To Station N0BBB\r");
  // A refused registration does not keep the TNC from taking a connect addressed to that call.
  EXPECT_EQ(shown_until("\r\n"), "*** CONNECTED to N0BBB\r\n");
  // A second station while linked is sent away.
  server.send(kind::connect, "N0CCC", "N0CALL-1", "*** CONNECTED To Station N0CCC\r");
  ASSERT_TRUE(server.wait_for_kind(kind::disconnect));
  // Index 0 is the first disconnect the server got at all, so neither the failed outgoing connect
  // nor the link with N0BBB may have sent one before it.
  EXPECT_EQ(server.frames_of(kind::disconnect)[0].call_to, "N0CCC");
  server.send(kind::disconnect, "N0BBB", "N0CALL-1", "*** DISCONNECTED From Station N0BBB\r");
  // The exact match shows that the turned-away station left no text on the screen, and that the
  // first link lasted until its own disconnect.
  EXPECT_EQ(shown_until("\r\n"), "*** DISCONNECTED\r\n");
}

TEST_F(AgwBridgeTest, FramesOutstandingBeyondTheWindowHoldCtsUntilTheyDrain) {
  FakeAgwServer server;
  start_bridge(server.address());
  connect_to_n0bbb();
  server.hold_frames(true);  // the other end acknowledges nothing
  std::string sent;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A computer that honours CTS: lines until CTS drops.
  for (int i = 0; tnc().cts() && std::chrono::steady_clock::now() < limit; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r";
    type(line);
    sent += line;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(tnc().cts());
  // Gives a bridge that would overrun the window time to do so before the frames are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.frames_of(kind::data).size(), AgwOptions{}.window_frames)
      << "no more than the window in the stack";
  EXPECT_FALSE(tnc().cts());
  server.hold_frames(false);
  ASSERT_TRUE(server.wait_until([&] { return tnc().cts(); }));
  // CTS can return while lines typed earlier are still queued, so the data needs a wait of its
  // own.
  ASSERT_TRUE(server.wait_until([&] { return server.data_sent().size() >= sent.size(); }));
  EXPECT_EQ(server.data_sent(), sent) << "nothing lost, nothing reordered";
}

TEST_F(AgwBridgeTest, TransparentModePassesEveryByteAndTheEscapeIsTimedOnTheSerialSide) {
  FakeAgwServer server;
  start_bridge(server.address());
  connect_to_n0bbb();
  type("\x03TRANS\r");
  // Takes the echo off the screen, so that the later comparison starts with the received bytes.
  shown_until("TRANS\r\n");
  std::string every_byte;
  // The run holds a Ctrl-C at value 3, which must pass as data because no silence surrounds it.
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  type(every_byte);
  ASSERT_TRUE(server.wait_until([&] { return server.data_sent().size() >= 256; }));
  EXPECT_EQ(server.data_sent(), every_byte);
  server.send(kind::data, "N0BBB", "N0CALL-1", every_byte);
  EXPECT_EQ(shown_until(every_byte), every_byte);

  // Silence, three Ctrl-C, silence: command mode, and the Ctrl-Cs never reach the air.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (int i = 0; i < 3; ++i) {
    type("\x03");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // The closing silence needs no sleep of its own, as shown_until waits up to 10 s for the prompt.
  EXPECT_NE(shown_until("cmd:").find("cmd:"), std::string::npos);
  EXPECT_EQ(server.data_sent(), every_byte);
}

TEST_F(AgwBridgeTest, AbsentStackIsReportedAndTriedAgainOnTheNextConnect) {
  const int port = unused_port();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  start_bridge(address);
  EXPECT_NE(opened.find("Connection refused"), std::string::npos) << opened;
  type("C N0BBB\r");
  // The match starts at the echoed command, so the failed open at start must have put nothing on
  // the terminal; the stack is reported missing only when a connect needs it.
  EXPECT_EQ(shown_until("cmd:"), "C N0BBB\r\n*** no AX.25 stack at " + address +
                                     " (Connection refused)\r\n*** DISCONNECTED\r\ncmd:");
  // The server takes the very port that was refused. The same bridge must now connect and register
  // its call without being opened again.
  FakeAgwServer server(port);
  connect_to_n0bbb();
  EXPECT_EQ(server.frames_of(kind::register_call).at(0).call_from, "N0CALL-1");
}

TEST_F(AgwBridgeTest, StackClosingMidLinkDisconnectsAndTheNextConnectReconnects) {
  FakeAgwServer server;
  start_bridge(server.address());
  connect_to_n0bbb();
  server.drop_client();
  EXPECT_EQ(shown_until("*** DISCONNECTED\r\n"), "*** the AX.25 stack at " + server.address() +
                                                     " closed the connection\r\n"
                                                     "*** DISCONNECTED\r\n");
  // The literal is split because C is a hex digit: written together, \x03C would be read as one
  // character. The Ctrl-C comes first so that the rest is taken as a command.
  type(
      "\x03"
      "C N0BBB\r");
  EXPECT_NE(shown_until("*** CONNECTED to N0BBB\r\n").find("*** CONNECTED to N0BBB"),
            std::string::npos);
  // One connection from open() and one made by the connect command after the drop.
  EXPECT_EQ(server.connections(), 2);
}

}  // namespace
}  // namespace tncsim
