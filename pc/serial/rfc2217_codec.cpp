/*
 * Turns a telnet byte stream into events and builds the byte sequences to send, including the com
 * port commands. The decoder takes one byte at a time and keeps its place between calls, so a
 * sequence may be split over several reads. The option table is separate: it is given each
 * negotiation and returns the reply, leaving the sending to its caller, and an empty reply means
 * nothing needs to go out.
 */
#include "pc/serial/rfc2217_codec.hpp"

#include <algorithm>

namespace pc::telnet {

std::optional<Event> Decoder::push(std::uint8_t byte) {
  switch (state_) {
    case State::in_data:
      if (byte == iac) {
        state_ = State::after_iac;
        return std::nullopt;
      }
      return Event{Event::Kind::data, byte, 0, {}};
    case State::after_iac:
      state_ = State::in_data;
      // A doubled IAC stands for one data byte of 255.
      if (byte == iac) return Event{Event::Kind::data, iac, 0, {}};
      if (byte == will || byte == wont || byte == do_ || byte == dont) {
        verb_ = byte;
        state_ = State::after_verb;
        return std::nullopt;
      }
      if (byte == sb) {
        state_ = State::sb_option;
        return std::nullopt;
      }
      if (byte == se) return std::nullopt;  // stray end of subnegotiation
      return Event{Event::Kind::command, byte, 0, {}};
    case State::after_verb:
      state_ = State::in_data;
      return Event{Event::Kind::negotiation, verb_, byte, {}};
    case State::sb_option:
      option_ = byte;
      // Clears what a dropped or moved-out payload left behind.
      payload_.clear();
      overflow_ = false;
      state_ = State::sb_payload;
      return std::nullopt;
    case State::sb_payload:
      if (byte == iac) {
        state_ = State::sb_after_iac;
      } else {
        append(byte);
      }
      return std::nullopt;
    case State::sb_after_iac:
      if (byte == iac) {
        append(iac);
        state_ = State::sb_payload;
        return std::nullopt;
      }
      if (byte == se) {
        state_ = State::in_data;
        // An oversized subnegotiation is dropped whole, not handed on cut short.
        if (overflow_) return std::nullopt;
        return Event{Event::Kind::subnegotiation, 0, option_, std::move(payload_)};
      }
      // A peer that forgot IAC SE: drop the subnegotiation, take this as a command.
      state_ = State::after_iac;
      // This goes one call deep, since after_iac does not call push() again.
      return push(byte);
  }
  return std::nullopt;
}

void Decoder::append(std::uint8_t byte) {
  if (payload_.size() < max_subnegotiation_bytes) {
    payload_.push_back(byte);
  } else {
    overflow_ = true;
  }
}

void encode_data_byte(std::uint8_t byte, std::vector<std::uint8_t>& out) {
  out.push_back(byte);
  if (byte == iac) out.push_back(iac);
}

void encode_data(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  for (const std::uint8_t byte : data) encode_data_byte(byte, out);
}

std::vector<std::uint8_t> negotiation(std::uint8_t verb, std::uint8_t option) {
  return {iac, verb, option};
}

std::vector<std::uint8_t> subnegotiation(std::uint8_t option,
                                         std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out{iac, sb, option};
  // Doubling IAC in the payload keeps a value byte of 255 from looking like the end marker.
  encode_data(payload, out);
  out.push_back(iac);
  out.push_back(se);
  return out;
}

std::vector<std::uint8_t> com_port_command(std::uint8_t command, std::uint8_t value) {
  const std::uint8_t payload[] = {command, value};
  return subnegotiation(option_com_port, payload);
}

std::vector<std::uint8_t> com_port_baudrate(std::uint8_t command, std::uint32_t baud) {
  // Most significant byte first: 9600 is 0x2580 and goes out as 00 00 25 80.
  const std::uint8_t payload[] = {
      command, static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
      static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
  return subnegotiation(option_com_port, payload);
}

std::uint32_t ComPortCommand::number() const {
  std::uint32_t result = 0;
  // An empty value gives 0; beyond four bytes only the last four count.
  for (const std::uint8_t byte : value) result = (result << 8) | byte;
  return result;
}

std::optional<ComPortCommand> parse_com_port(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  return ComPortCommand{payload[0], {payload.begin() + 1, payload.end()}};
}

OptionTable::OptionTable(std::vector<std::uint8_t> local_ok, std::vector<std::uint8_t> remote_ok) {
  for (const std::uint8_t option : local_ok) local_[option].ok = true;
  for (const std::uint8_t option : remote_ok) remote_[option].ok = true;
}

std::vector<std::uint8_t> OptionTable::request(std::uint8_t verb, std::uint8_t option) {
  // Anything but WILL is looked up on the peer's side, so only WILL and DO fit here.
  Side& side = verb == will ? local_[option] : remote_[option];
  if (side.enabled || side.asked) return {};
  side.asked = true;
  return negotiation(verb, option);
}

std::vector<std::uint8_t> OptionTable::receive(std::uint8_t verb, std::uint8_t option) {
  const bool enable = verb == do_ || verb == will;
  // DO/DONT ask about our side; WILL/WONT announce the peer's.
  const bool about_local = verb == do_ || verb == dont;
  Side& side = about_local ? local_[option] : remote_[option];
  const std::uint8_t yes = about_local ? will : do_;
  const std::uint8_t no = about_local ? wont : dont;
  const bool was_asked = side.asked;
  // Any answer settles the request, so after a refusal request() may ask again.
  side.asked = false;
  if (enable) {
    if (!side.ok) return negotiation(no, option);
    if (side.enabled) return {};
    side.enabled = true;
    // If we sent WILL, the peer's DO is the answer and gets no reply; an unasked DO is answered
    // with WILL. Staying silent on an answer keeps two ends from acknowledging each other forever.
    return was_asked ? std::vector<std::uint8_t>{} : negotiation(yes, option);
  }
  // Already off: a reply here could start an endless exchange.
  if (!side.enabled) return {};
  side.enabled = false;
  return negotiation(no, option);
}

}  // namespace pc::telnet
