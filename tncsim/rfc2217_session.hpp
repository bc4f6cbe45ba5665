#pragma once
// The server side of one RFC 2217 connection to a TNC: answers the Telnet
// negotiation, applies SET-CONTROL (DTR, RTS, break) and SET-BAUDRATE to the
// TNC's port, answers every Com Port command, and reports CTS changes.

#include <cstdint>
#include <span>
#include <vector>

#include "pc/serial/rfc2217_codec.hpp"

namespace tncsim {

class TncPort;

class Rfc2217Session {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // pacing: whether SET-BAUDRATE paces the TNC's output.
  Rfc2217Session(TncPort& port, bool pacing);

  // What the server says first.
  Bytes greeting();
  // Bytes from the client: data is appended to to_tnc, answers to reply.
  void receive(std::span<const std::uint8_t> bytes, Bytes& to_tnc, Bytes& reply);
  // TNC output for the client, 0xFF doubled.
  void encode_output(std::span<const std::uint8_t> bytes, Bytes& out) const;
  // A NOTIFY-MODEMSTATE when CTS differs from what the client was last told.
  void report_modem_state(bool cts, Bytes& out);
  // The client asked us to stop sending (FLOWCONTROL-SUSPEND).
  [[nodiscard]] bool output_suspended() const { return suspended_; }

 private:
  void apply(const pc::telnet::ComPortCommand& command, Bytes& reply);
  std::uint8_t modem_state(bool cts) const;

  TncPort& port_;
  bool pacing_;
  pc::telnet::Decoder decoder_;
  pc::telnet::OptionTable options_;
  std::uint32_t baud_ = 9600;
  std::uint8_t data_size_ = 8, parity_ = pc::telnet::com::parity_none,
               stop_size_ = pc::telnet::com::stopsize_1;
  bool dtr_ = true, rts_ = true, break_ = false;
  std::uint8_t modem_mask_ = 0xFF;
  int reported_cts_ = -1;  // -1: not yet told
  bool suspended_ = false;
};

}  // namespace tncsim
