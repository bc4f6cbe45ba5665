// A TNC whose link an outside AX.25 stack carries: what it asks of the stack,
// how its packets are cut, and how it answers what the stack reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace tncsim {
namespace {

using testing_support::EngineFixture;
using Kind = LinkRequest::Kind;

// The test plays the outside stack for TNC 0: it takes the requests the engine queues and reports
// back with link_up, link_failed, link_down and link_data. TNC 1 stays on the simulated air.
class OutsideLink : public ::testing::Test {
 protected:
  void SetUp() override {
    f.engine.set_outside_link(0, true);
    // Taking the requests also empties the queue, so the tests see only the requests they cause
    // themselves.
    EXPECT_EQ(f.engine.take_link_requests(0),
              (std::vector<LinkRequest>{{Kind::register_call, "N0CALL-1"}}));
  }
  // Calls N0BBB and has the stack confirm it.
  void connect() {
    // The command must come first, so that link_up confirms a call that is waiting. The last two
    // lines drop the connect messages and the connect request, and the TNC is left in converse
    // mode.
    f.type(0, "C N0BBB\r");
    ASSERT_TRUE(f.engine.link_up(0, "N0BBB"));
    f.shown(0);
    f.engine.take_link_requests(0);
  }
  // Every packet due now, each as text.
  std::vector<std::string> packets() {
    std::vector<std::string> got;
    std::uint8_t buffer[max_packet_bytes];
    // take_packet gives 0 when nothing is due at now_us, which ends the loop; a short transparent
    // packet therefore shows up only after enough wait_us.
    while (const std::size_t n = f.engine.take_packet(0, buffer, f.now_us)) {
      got.emplace_back(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
  }
  EngineFixture f;
};

TEST_F(OutsideLink, ConnectWaitsForTheStackAndDisconnectAsksIt) {
  EXPECT_EQ(f.type(0, "MYCALL n0aaa\r"), "MYCALL n0aaa\r\ncmd:");
  // The old call is given up before the new one is registered, and the new one goes out in
  // capitals.
  EXPECT_EQ(f.engine.take_link_requests(0),
            (std::vector<LinkRequest>{{Kind::unregister_call, "N0CALL-1"},
                                      {Kind::register_call, "N0AAA"}}));
  // No prompt while the stack tries; the simulated air's other TNC is not asked.
  EXPECT_EQ(f.type(0, "C N0CALL-2\r"), "C N0CALL-2\r\n");
  EXPECT_EQ(f.engine.take_link_requests(0),
            (std::vector<LinkRequest>{{Kind::connect, "N0CALL-2"}}));
  EXPECT_EQ(f.shown(1), "");
  // The refused confirmation must leave the call waiting, as the right one is still accepted on
  // the next line.
  EXPECT_FALSE(f.engine.link_up(0, "N0XYZ")) << "a confirmation for another call";
  EXPECT_TRUE(f.engine.link_up(0, "N0CALL-2"));
  EXPECT_EQ(f.shown(0), "*** CONNECTED to N0CALL-2\r\n");
  EXPECT_EQ(f.engine.mode(0), TncMode::converse);

  // The literal is split because D is a hex digit and would otherwise be read as part of the \x03
  // escape.
  EXPECT_EQ(f.type(0,
                   "\x03"
                   "D\r"),
            "\r\ncmd:D\r\ncmd:");
  f.wait_us(1000);
  EXPECT_EQ(f.engine.take_link_requests(0),
            (std::vector<LinkRequest>{{Kind::disconnect, "N0CALL-2"}}));
  EXPECT_EQ(f.engine.link_state(0), LinkState::disconnecting);
  f.engine.link_down(0);
  // No prompt follows here, as D already brought one back while the link was still closing.
  EXPECT_EQ(f.shown(0), "*** DISCONNECTED\r\n");
  EXPECT_EQ(f.type(0, "D\r"), "D\r\nNot connected\r\ncmd:");
}

TEST_F(OutsideLink, FailuresGiveTheirLineAndThePrompt) {
  f.type(0, "C N0BBB\r");
  f.engine.link_failed(0);
  EXPECT_EQ(f.shown(0), "*** retry count exceeded\r\n*** DISCONNECTED\r\ncmd:");
  f.type(0, "C N0BBB\r");
  f.engine.link_failed(0, "*** no AX.25 stack\r\n");
  EXPECT_EQ(f.shown(0), "*** no AX.25 stack\r\n*** DISCONNECTED\r\ncmd:");
  // Given up by the operator: the stack is told, the TNC is free again.
  f.type(0, "C N0BBB\r");
  // Drops the connect requests of all three calls, so that only the disconnect is left to compare.
  f.engine.take_link_requests(0);
  EXPECT_EQ(f.type(0, "D\r"), "D\r\n*** DISCONNECTED\r\ncmd:");
  EXPECT_EQ(f.engine.take_link_requests(0),
            (std::vector<LinkRequest>{{Kind::disconnect, "N0BBB"}}));
  // A call given up before it was confirmed is down at once; an established link stays in
  // disconnecting until link_down.
  EXPECT_EQ(f.engine.link_state(0), LinkState::down);
}

TEST_F(OutsideLink, IncomingConnectIsAnnouncedAndASecondOneRefused) {
  EXPECT_TRUE(f.engine.link_up(0, "N0BBB"));
  EXPECT_EQ(f.shown(0), "*** CONNECTED to N0BBB\r\n");
  EXPECT_EQ(f.engine.mode(0), TncMode::converse);
  EXPECT_FALSE(f.engine.link_up(0, "N0CCC"));
  f.engine.link_down(0, "*** the stack went\r\n");
  EXPECT_EQ(f.shown(0), "*** the stack went\r\n*** DISCONNECTED\r\n");
}

TEST_F(OutsideLink, ConversePacketsAreCutAtPaclen) {
  EXPECT_EQ(f.type(0, "PACLEN\r"), "PACLEN\r\nPACLEN 128\r\ncmd:");
  EXPECT_EQ(f.type(0, "PACLEN 0\r"), "PACLEN 0\r\n?Bad parameter\r\ncmd:");
  EXPECT_EQ(f.type(0, "PACLEN 256\r"), "PACLEN 256\r\n?Bad parameter\r\ncmd:");
  EXPECT_EQ(f.type(0, "PACLEN 100\r"), "PACLEN 100\r\ncmd:");
  connect();
  f.type(0, "short\r");
  EXPECT_EQ(packets(), (std::vector<std::string>{"short\r"}));
  const std::string line(249, 'x');
  f.type(0, line + "\r");
  const auto got = packets();
  // 249 characters and the Return make 250 bytes, cut into 100, 100 and 50. The short last packet
  // needs no wait, since the Return ends the line.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].size(), 100u);
  EXPECT_EQ(got[2].size(), 50u);
  EXPECT_EQ(got[0] + got[1] + got[2], line + "\r");
}

TEST_F(OutsideLink, TransparentShortPacketWaitsForAPauseOnTheSerialSide) {
  connect();
  f.type(0, "\x03TRANS\r");
  f.shown(0);
  f.wait_us(10'000);
  // The length is given because the text starts with a zero byte. In transparent mode the Return
  // does not close the packet.
  f.type(0, std::string("\x00\xFF\x03\r", 4));
  EXPECT_TRUE(packets().empty()) << "more may follow at once";
  f.wait_us(packet_wait_us / 2);
  f.type(0, "ab");
  // The first four bytes have now waited the full packet_wait_us, but "ab" only half of it, so
  // nothing is due yet.
  f.wait_us(packet_wait_us / 2);
  EXPECT_TRUE(packets().empty()) << "the pause counts from the newest byte";
  f.wait_us(packet_wait_us / 2);
  EXPECT_EQ(packets(), (std::vector<std::string>{std::string("\x00\xFF\x03\rab", 6)}));
  f.type(0, std::string(300, 'z'));
  // 300 bytes fill two packets of 128, which are due at once; the remaining 44 wait for a pause.
  EXPECT_EQ(packets(), (std::vector<std::string>{std::string(128, 'z'), std::string(128, 'z')}));
}

TEST_F(OutsideLink, BusyStackClosesTheInputAndDataFromItIsShown) {
  connect();
  EXPECT_TRUE(f.engine.cts(0));
  f.engine.set_link_busy(0, true);
  EXPECT_FALSE(f.engine.cts(0));
  f.engine.set_link_busy(0, false);
  EXPECT_TRUE(f.engine.cts(0));
  const std::string text = "from the air\r";
  f.engine.link_data(0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  EXPECT_EQ(f.shown(0), text);
}

}  // namespace
}  // namespace tncsim
