/*
 * Splits the client's byte stream into TNC data, option negotiation and Com Port commands, and
 * gathers the answers in buffers that the caller sends. Line settings and control states are kept
 * here so that later requests can be answered from them, while baud rate, break, DTR and RTS can
 * also reach the port. CTS travels the other way: the caller passes in its level, and a
 * notification is made only once the client has agreed to the Com Port option and the level is
 * news to it.
 */
#include "tncsim/rfc2217_session.hpp"

#include <string_view>

#include "tncsim/engine/simulator.hpp"

namespace tncsim {

namespace tn = pc::telnet;
namespace com = pc::telnet::com;

namespace {
constexpr std::string_view signature_text = "tncsim";
// DSR and DCD are always on: the TNC is powered and the cable is there.
constexpr std::uint8_t modemstate_dsr = 0x20;
constexpr std::uint8_t modemstate_dcd = 0x80;
constexpr std::uint8_t modemstate_delta_cts = 0x01;
// SET-CONTROL values that ask for a state rather than set it, and the answer
// for flow control, of which this TNC has none.
constexpr std::uint8_t control_break_request = 4;
constexpr std::uint8_t control_dtr_request = 7;
constexpr std::uint8_t control_rts_request = 10;
constexpr std::uint8_t control_no_flow_control = 1;

void append(Rfc2217Session::Bytes& out, const Rfc2217Session::Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}
}  // namespace

Rfc2217Session::Rfc2217Session(TncPort& port, bool pacing)
    : port_(port),
      pacing_(pacing),
      options_({tn::option_binary, tn::option_suppress_go_ahead},
               {tn::option_binary, tn::option_com_port}) {}

// Telnet agrees binary mode for each direction separately: WILL covers what the server sends, DO
// what the client sends.
Rfc2217Session::Bytes Rfc2217Session::greeting() {
  Bytes out;
  append(out, options_.request(tn::do_, tn::option_com_port));
  append(out, options_.request(tn::will, tn::option_binary));
  append(out, options_.request(tn::do_, tn::option_binary));
  return out;
}

void Rfc2217Session::receive(std::span<const std::uint8_t> bytes, Bytes& to_tnc, Bytes& reply) {
  for (const std::uint8_t byte : bytes) {
    auto event = decoder_.push(byte);
    // Many bytes only move the decoder along and yield no event. It is a member, so its state
    // carries over from one call to the next.
    if (!event) continue;
    switch (event->kind) {
      case tn::Event::Kind::data:
        to_tnc.push_back(event->byte);
        break;
      case tn::Event::Kind::negotiation:
        append(reply, options_.receive(event->byte, event->option));
        break;
      case tn::Event::Kind::subnegotiation:
        if (event->option == tn::option_com_port) {
          if (const auto command = tn::parse_com_port(event->payload)) apply(*command, reply);
        }
        break;
      case tn::Event::Kind::command:
        break;
    }
  }
}

void Rfc2217Session::apply(const tn::ComPortCommand& command, Bytes& reply) {
  const std::uint8_t answer = command.command + com::server_offset;
  // A missing value reads as 0. That lies outside the ranges accepted below for data size, parity
  // and stop size, so such a command changes nothing and is answered with the current setting.
  const std::uint8_t value = command.value.empty() ? 0 : command.value[0];
  switch (command.command) {
    case com::signature: {
      Bytes payload{answer};
      payload.insert(payload.end(), signature_text.begin(), signature_text.end());
      append(reply, tn::subnegotiation(tn::option_com_port, payload));
      return;
    }
    case com::set_baudrate:
      // Only a four-byte, non-zero rate is taken. A rate of 0 works as a question: on a new
      // session it is answered with 9600. Without pacing the rate is still remembered and
      // answered, but the port is not told.
      if (command.value.size() == 4 && command.number() != 0) {
        baud_ = command.number();
        if (pacing_) port_.set_baud(baud_);
      }
      append(reply, tn::com_port_baudrate(answer, baud_));
      return;
    case com::set_datasize:
      // The answer carries the value in force, not the one asked for: a request for 9 bits on a
      // new session is answered with 8. Data size, parity and stop size are only remembered and
      // never reach the port.
      if (value >= 5 && value <= 8) data_size_ = value;
      append(reply, tn::com_port_command(answer, data_size_));
      return;
    case com::set_parity:
      if (value >= 1 && value <= 5) parity_ = value;
      append(reply, tn::com_port_command(answer, parity_));
      return;
    case com::set_stopsize:
      if (value >= 1 && value <= 3) stop_size_ = value;
      append(reply, tn::com_port_command(answer, stop_size_));
      return;
    case com::set_control: {
      // Settings are confirmed by sending the same value back. Requests replace it with the on or
      // off code of the remembered state, so a DTR request on a new session is answered with
      // control_dtr_on.
      std::uint8_t state = value;
      switch (value) {
        case com::control_break_on:
        case com::control_break_off:
          break_ = value == com::control_break_on;
          port_.set_break(break_);
          break;
        case com::control_dtr_on:
        case com::control_dtr_off:
          dtr_ = value == com::control_dtr_on;
          port_.set_dtr(dtr_);
          break;
        case com::control_rts_on:
        case com::control_rts_off:
          rts_ = value == com::control_rts_on;
          port_.set_rts(rts_);
          break;
        case control_break_request:
          state = break_ ? com::control_break_on : com::control_break_off;
          break;
        case control_dtr_request:
          state = dtr_ ? com::control_dtr_on : com::control_dtr_off;
          break;
        case control_rts_request:
          state = rts_ ? com::control_rts_on : com::control_rts_off;
          break;
        default:
          // Whatever is not handled above, including a value of 0 and the attempts to set flow
          // control, gets this answer.
          state = control_no_flow_control;
          break;
      }
      append(reply, tn::com_port_command(answer, state));
      return;
    }
    // Suspend and resume get no answer; they only switch the flag that the sender reads through
    // output_suspended().
    case com::flowcontrol_suspend:
      suspended_ = true;
      return;
    case com::flowcontrol_resume:
      suspended_ = false;
      return;
    case com::set_linestate_mask:
      append(reply, tn::com_port_command(answer, value));
      return;
    case com::set_modemstate_mask:
      modem_mask_ = value;
      append(reply, tn::com_port_command(answer, value));
      // Forgetting the last report makes the next report_modem_state send one even if CTS has not
      // moved.
      reported_cts_ = -1;  // the client wants the state now
      return;
    case com::purge_data:
      append(reply, tn::com_port_command(answer, value));
      return;
    default:
      return;
  }
}

std::uint8_t Rfc2217Session::modem_state(bool cts) const {
  std::uint8_t state = modemstate_dsr | modemstate_dcd;
  if (cts) state |= com::modemstate_cts;
  // The delta bit needs an earlier report to compare with, so a first notification lacks it. DSR
  // and DCD alone give 0xA0; if CTS was last reported on and is now off, the result is 0xA1.
  if (reported_cts_ >= 0 && (reported_cts_ != 0) != cts) state |= modemstate_delta_cts;
  return state;
}

void Rfc2217Session::report_modem_state(bool cts, Bytes& out) {
  // Returning before reported_cts_ is touched keeps the first report due until the option is
  // agreed.
  if (!options_.remote_enabled(tn::option_com_port)) return;
  if (reported_cts_ == static_cast<int>(cts)) return;
  // Must come before reported_cts_ is updated, as the delta bit is found by comparing the two.
  const std::uint8_t state = modem_state(cts) & modem_mask_;
  reported_cts_ = cts ? 1 : 0;
  append(out, tn::com_port_command(com::notify_modemstate + com::server_offset, state));
}

void Rfc2217Session::encode_output(std::span<const std::uint8_t> bytes, Bytes& out) const {
  tn::encode_data(bytes, out);
}

}  // namespace tncsim
