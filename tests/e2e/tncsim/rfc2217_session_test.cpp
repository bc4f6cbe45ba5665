/*
 * Feeds Telnet bytes straight into an RFC 2217 session, with no socket between. What the client
 * sends goes through receive(), which parts it into data for the TNC and replies to the client;
 * the tests compare both with sequences built by hand. Port 0 of a one-TNC simulator supplies the
 * CTS state. The client has to agree to option 44 before modem state is reported.
 */
#include "tncsim/rfc2217_session.hpp"

#include <gtest/gtest.h>

#include "pc/clock/clock.hpp"
#include "tncsim/engine/simulator.hpp"

namespace {

namespace tn = pc::telnet;
namespace com = pc::telnet::com;
using Bytes = std::vector<std::uint8_t>;

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

class Session : public ::testing::Test {
 protected:
  Session() : simulator_(clock_, options()), session_(simulator_.port(0), true) {}
  static tncsim::SimulatorOptions options() {
    tncsim::SimulatorOptions o;
    o.tnc_count = 1;
    return o;
  }
  void receive(const Bytes& bytes) { session_.receive(bytes, to_tnc_, reply_); }

  pc::VirtualClock clock_;
  // Members are built in this order: the simulator needs the clock, and the session needs the
  // simulator's port.
  tncsim::Simulator simulator_;
  tncsim::Rfc2217Session session_;
  // Both gather output over several receive() calls, so a test clears reply_ before it looks for
  // new answers.
  Bytes to_tnc_, reply_;
};

TEST_F(Session, NegotiatesAndAnswersEveryComPortCommand) {
  const Bytes greeting = session_.greeting();
  EXPECT_TRUE(contains(greeting, {255, tn::do_, 44}));
  receive({255, tn::will, 44, 255, tn::do_, 0, 255, tn::do_, 24});
  EXPECT_FALSE(contains(reply_, {255, tn::do_, 44})) << "the WILL answered our DO";
  EXPECT_TRUE(contains(reply_, {255, tn::wont, 24})) << "unknown options refused";
  reply_.clear();

  Bytes commands = tn::com_port_baudrate(com::set_baudrate, 4800);
  for (const auto& part : {tn::com_port_command(com::set_datasize, 7),
                           tn::com_port_command(com::set_parity, com::parity_even),
                           tn::com_port_command(com::set_stopsize, com::stopsize_2),
                           tn::com_port_command(com::set_control, com::control_rts_off),
                           tn::com_port_command(com::set_control, 7),  // DTR state?
                           tn::com_port_command(com::signature, 0)}) {
    commands.insert(commands.end(), part.begin(), part.end());
  }
  // Split at every byte: answers do not depend on how the stream is cut.
  for (const auto byte : commands) receive({byte});
  // An answer carries the command's code plus 100: set-baudrate is 1 and comes back as 101, with
  // the rate now in force.
  EXPECT_TRUE(contains(reply_, tn::com_port_baudrate(101, 4800)));
  EXPECT_TRUE(contains(reply_, tn::com_port_command(102, 7)));
  EXPECT_TRUE(contains(reply_, tn::com_port_command(103, com::parity_even)));
  EXPECT_TRUE(contains(reply_, tn::com_port_command(104, com::stopsize_2)));
  EXPECT_TRUE(contains(reply_, tn::com_port_command(105, com::control_rts_off)));
  // Value 7 only asks for the DTR state. DTR is still on because the command before it switched
  // off RTS alone.
  EXPECT_TRUE(contains(reply_, tn::com_port_command(105, com::control_dtr_on)));
  EXPECT_TRUE(contains(reply_, {255, 250, 44, 100, 't', 'n', 'c', 's', 'i', 'm', 255, 240}));
  EXPECT_TRUE(to_tnc_.empty());

  // 255 introduces a Telnet command, so a data byte of 255 travels doubled in both directions.
  receive({'a', 255, 255, 'b'});
  EXPECT_EQ(to_tnc_, (Bytes{'a', 255, 'b'}));
  Bytes out;
  session_.encode_output(Bytes{255, 'c'}, out);
  EXPECT_EQ(out, (Bytes{255, 255, 'c'}));
}

TEST_F(Session, ReportsCtsWhenItChanges) {
  Bytes out;
  session_.report_modem_state(true, out);
  EXPECT_TRUE(out.empty()) << "not before the client agreed to the option";
  receive({255, tn::will, 44});
  session_.report_modem_state(simulator_.port(0).cts(), out);
  // 0x80 (DCD) + 0x20 (DSR) + 0x10 (CTS), with no delta bit in this first report.
  EXPECT_EQ(out, tn::com_port_command(107, 0xB0));  // CTS, DSR, DCD
  out.clear();
  session_.report_modem_state(simulator_.port(0).cts(), out);
  EXPECT_TRUE(out.empty()) << "unchanged: nothing to say";
  simulator_.set_cts_held_low(0, true);
  session_.report_modem_state(simulator_.port(0).cts(), out);
  EXPECT_EQ(out, tn::com_port_command(107, 0xA1));  // CTS off, with its delta bit
  out.clear();
  // A mask without CTS leaves CTS out of the notification.
  receive(tn::com_port_command(com::set_modemstate_mask, 0x20));
  simulator_.set_cts_held_low(0, false);
  session_.report_modem_state(simulator_.port(0).cts(), out);
  // With CTS back on, the full state would have bits outside the mask; only DSR, 0x20, passes it.
  EXPECT_EQ(out, tn::com_port_command(107, 0x20));
}

}  // namespace
