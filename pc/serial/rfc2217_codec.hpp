#pragma once
// Telnet with the Com Port Control option: a push decoder (bytes in, data bytes,
// option negotiations and subnegotiations out) and the encoders for what we send.
// Used by the rfc2217 line (client side) and by tncsim's listener (server side).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pc::telnet {

inline constexpr std::uint8_t iac = 255;
inline constexpr std::uint8_t dont = 254;
inline constexpr std::uint8_t do_ = 253;
inline constexpr std::uint8_t wont = 252;
inline constexpr std::uint8_t will = 251;
inline constexpr std::uint8_t sb = 250;
inline constexpr std::uint8_t se = 240;

inline constexpr std::uint8_t option_binary = 0;
inline constexpr std::uint8_t option_suppress_go_ahead = 3;
inline constexpr std::uint8_t option_com_port = 44;

// Com Port Control commands, client to server; the server answers with 100 added.
namespace com {
inline constexpr std::uint8_t signature = 0;
inline constexpr std::uint8_t set_baudrate = 1;
inline constexpr std::uint8_t set_datasize = 2;
inline constexpr std::uint8_t set_parity = 3;
inline constexpr std::uint8_t set_stopsize = 4;
inline constexpr std::uint8_t set_control = 5;
inline constexpr std::uint8_t notify_linestate = 6;
inline constexpr std::uint8_t notify_modemstate = 7;
inline constexpr std::uint8_t flowcontrol_suspend = 8;
inline constexpr std::uint8_t flowcontrol_resume = 9;
inline constexpr std::uint8_t set_linestate_mask = 10;
inline constexpr std::uint8_t set_modemstate_mask = 11;
inline constexpr std::uint8_t purge_data = 12;
inline constexpr std::uint8_t server_offset = 100;

inline constexpr std::uint8_t parity_none = 1;
inline constexpr std::uint8_t parity_odd = 2;
inline constexpr std::uint8_t parity_even = 3;
inline constexpr std::uint8_t parity_mark = 4;
inline constexpr std::uint8_t parity_space = 5;
inline constexpr std::uint8_t stopsize_1 = 1;
inline constexpr std::uint8_t stopsize_2 = 2;

inline constexpr std::uint8_t control_break_on = 5;
inline constexpr std::uint8_t control_break_off = 6;
inline constexpr std::uint8_t control_dtr_on = 8;
inline constexpr std::uint8_t control_dtr_off = 9;
inline constexpr std::uint8_t control_rts_on = 11;
inline constexpr std::uint8_t control_rts_off = 12;

inline constexpr std::uint8_t modemstate_cts = 0x10;
}  // namespace com

struct Event {
  enum class Kind { data, negotiation, subnegotiation, command };
  Kind kind = Kind::data;
  std::uint8_t byte = 0;    // data: the byte; negotiation/command: the verb (WILL, DO, NOP ...)
  std::uint8_t option = 0;  // negotiation and subnegotiation
  std::vector<std::uint8_t> payload;  // subnegotiation, IAC IAC already undoubled
  bool operator==(const Event&) const = default;
};

class Decoder {
 public:
  // One byte in; at most one event out.
  std::optional<Event> push(std::uint8_t byte);

 private:
  enum class State { in_data, after_iac, after_verb, sb_option, sb_payload, sb_after_iac };
  State state_ = State::in_data;
  std::uint8_t verb_ = 0;
  std::uint8_t option_ = 0;
  std::vector<std::uint8_t> payload_;
  bool overflow_ = false;

  void append(std::uint8_t byte);
};

// Subnegotiations longer than this are dropped rather than buffered without limit.
inline constexpr std::size_t max_subnegotiation_bytes = 256;

// Data with 0xFF doubled, appended to out.
void encode_data(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
void encode_data_byte(std::uint8_t byte, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB option payload... IAC SE, with 0xFF in the payload doubled.
std::vector<std::uint8_t> subnegotiation(std::uint8_t option,
                                         std::span<const std::uint8_t> payload);

// A Com Port Control command with its value (big-endian for the 4-byte baud rate).
std::vector<std::uint8_t> com_port_command(std::uint8_t command, std::uint8_t value);
std::vector<std::uint8_t> com_port_baudrate(std::uint8_t command, std::uint32_t baud);

struct ComPortCommand {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> value;
  // The value as a big-endian number (1 or 4 bytes; 0 when empty).
  std::uint32_t number() const;
};
// The command of an option-44 subnegotiation payload; nullopt when empty.
std::optional<ComPortCommand> parse_com_port(std::span<const std::uint8_t> payload);

// Which options each side has agreed to, with a reply for every request that
// changes state (so two ends never loop on WILL/DO).
class OptionTable {
 public:
  // Options we accept to enable on our side (answered WILL) and on the peer's (DO).
  OptionTable(std::vector<std::uint8_t> local_ok, std::vector<std::uint8_t> remote_ok);
  // Our own request: WILL or DO; returns the bytes to send (empty when already asked).
  std::vector<std::uint8_t> request(std::uint8_t verb, std::uint8_t option);
  // A negotiation received from the peer; returns our reply (possibly empty).
  std::vector<std::uint8_t> receive(std::uint8_t verb, std::uint8_t option);
  [[nodiscard]] bool local_enabled(std::uint8_t option) const { return local_[option].enabled; }
  [[nodiscard]] bool remote_enabled(std::uint8_t option) const { return remote_[option].enabled; }

 private:
  struct Side {
    bool enabled = false;
    bool asked = false;
    bool ok = false;
  };
  Side local_[256];
  Side remote_[256];
};

}  // namespace pc::telnet
