/*
 * Checks a link between simulated TNCs from the call to the disconnect: each test types at one TNC
 * and compares what the screens show. Time moves only through wait_us, so text can be checked
 * before and after it crosses the air. Reading a screen also empties it, so an expectation covers
 * only what came since the last read.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.hpp"

namespace tncsim {
namespace {

using testing_support::EngineFixture;

TEST(Connection, ConnectTalkAndDisconnect) {
  EngineFixture f;
  EXPECT_EQ(f.type(0, "C\r"), "C\r\nNot connected\r\ncmd:");
  EXPECT_EQ(f.type(0, "connect n0call-2\r"), "connect n0call-2\r\n*** CONNECTED to N0CALL-2\r\n");
  EXPECT_EQ(f.shown(1), "*** CONNECTED to N0CALL-1\r\n");
  EXPECT_EQ(f.engine.mode(0), TncMode::converse);
  EXPECT_EQ(f.engine.mode(1), TncMode::converse);

  // Converse text goes out a line at a time, with no local echo.
  EXPECT_EQ(f.type(0, "Hello there"), "");
  f.wait_us(1000);
  EXPECT_EQ(f.shown(1), "");
  f.type(0, "\r");
  f.type(1, "Hi\r");
  f.wait_us(1000);
  EXPECT_EQ(f.shown(1), "Hello there\r");
  EXPECT_EQ(f.shown(0), "Hi\r");

  // Ctrl-C leaves converse mode but keeps the link, so a bare C now names the peer.
  EXPECT_EQ(f.type(0, "\x03"), "\r\ncmd:");
  EXPECT_EQ(f.type(0, "C\r"), "C\r\nConnected to N0CALL-2\r\ncmd:");
  EXPECT_EQ(f.type(0, "D\r"), "D\r\n*** DISCONNECTED\r\ncmd:");
  EXPECT_EQ(f.shown(1), "*** DISCONNECTED\r\n");
  EXPECT_EQ(f.engine.peer(0), -1);
  EXPECT_EQ(f.engine.peer(1), -1);
  EXPECT_EQ(f.type(0, "D\r"), "D\r\nNot connected\r\ncmd:");
}

TEST(Connection, RefusedCalls) {
  EngineFixture f(SimulatorOptions{.tnc_count = 3, .command_echo = true});
  EXPECT_EQ(f.type(0, "C NOBODY\r"),
            "C NOBODY\r\n*** retry count exceeded\r\n*** DISCONNECTED\r\ncmd:");
  EXPECT_EQ(f.type(0, "C N0CALL-1\r"), "C N0CALL-1\r\n?Bad parameter\r\ncmd:");
  EXPECT_EQ(f.type(0, "C N0?\r"), "C N0?\r\n?Bad parameter\r\ncmd:");
  // Without the Ctrl-C the next C line would go out as converse text. This link is also why TNC 2
  // finds N0CALL-2 busy below.
  f.type(0, "C N0CALL-2\r\x03");
  f.shown(0);
  EXPECT_EQ(f.type(0, "C N0CALL-3\r"), "C N0CALL-3\r\n?Already connected to N0CALL-2\r\ncmd:");
  EXPECT_EQ(f.type(2, "C N0CALL-2\r"),
            "C N0CALL-2\r\n*** N0CALL-2 busy\r\n*** DISCONNECTED\r\ncmd:");
}

TEST(Connection, DisconnectWaitsUntilTheAirBufferIsSent) {
  EngineFixture f(SimulatorOptions{.air_bytes_per_second = 100, .command_echo = true});
  f.connect_pair();
  f.type(0, std::string(50, 'x') + "\r\x03");
  EXPECT_EQ(f.type(0, "\rD\r"), "\r\ncmd:D\r\ncmd:");
  EXPECT_EQ(f.engine.peer(0), 1);
  // 51 bytes at 100 a second need 0.51 s; 100 steps of 10 ms give 1 s.
  for (int i = 0; i < 100; ++i) f.wait_us(10'000);
  EXPECT_EQ(f.shown(0), "*** DISCONNECTED\r\n");
  EXPECT_EQ(f.shown(1), std::string(50, 'x') + "\r*** DISCONNECTED\r\n");
}

TEST(Connection, AirRateSetsThePace) {
  EngineFixture f(SimulatorOptions{.air_bytes_per_second = 1000, .command_echo = true});
  f.connect_pair();
  f.type(0, std::string(199, 'a') + "\r");
  std::size_t arrived = 0;
  for (int ms = 0; ms < 100; ++ms) {
    f.wait_us(1000);
    arrived += f.shown(1).size();
  }
  // 100 ms at 1000 bytes a second bring half of the 200 bytes; the wait below is twice what the
  // other half needs.
  EXPECT_NEAR(static_cast<double>(arrived), 100.0, 2.0);
  f.wait_us(200'000);
  EXPECT_EQ(arrived + f.shown(1).size(), 200u);
}

TEST(Connection, RemoteEchoStationAnswersEveryLine) {
  EngineFixture f;
  f.engine.set_remote_echo(1, true);
  f.connect_pair();
  f.type(0, "ping\r");
  f.wait_us(1000);
  f.wait_us(1000);
  EXPECT_EQ(f.shown(0), "ping\r");
}

}  // namespace
}  // namespace tncsim
