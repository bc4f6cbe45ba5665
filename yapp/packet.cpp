/*
 * Turns packets into bytes and received bytes back into packets. The encoders return a whole
 * packet, or an empty string for a kind or data size they don't handle. PacketParser is a state
 * machine: the type byte leads either to a second byte or to a length and body, and a finished
 * packet puts it back to waiting for a type. Whether a checksum follows the data is not marked in
 * the packet, so the mode must be set before the first DT arrives.
 */
#include "yapp/packet.hpp"

namespace yapp {

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::RR:
      return "RR";
    case Kind::RF:
      return "RF";
    case Kind::AF:
      return "AF";
    case Kind::AT:
      return "AT";
    case Kind::CA:
      return "CA";
    case Kind::RT:
      return "RT";
    case Kind::SI:
      return "SI";
    case Kind::RI:
      return "RI";
    case Kind::HD:
      return "HD";
    case Kind::DT:
      return "DT";
    case Kind::EF:
      return "EF";
    case Kind::ET:
      return "ET";
    case Kind::NR:
      return "NR";
    case Kind::RE:
      return "RE";
    case Kind::CN:
      return "CN";
    case Kind::TX:
      return "TX";
    case Kind::Unknown:
      break;
  }
  return "unknown";
}

std::uint8_t DataChecksum(std::string_view data) {
  // Only the low eight bits survive: bytes 200 and 100 sum to 300, giving 44. Bytes that swap
  // places go unnoticed.
  unsigned sum = 0;
  for (const char c : data) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(sum & 0xFF);
}

// The reverse of ShortKind: a code changed in one must change in the other.
std::string EncodeShort(Kind kind) {
  auto two = [](std::uint8_t a, std::uint8_t b) {
    return std::string{static_cast<char>(a), static_cast<char>(b)};
  };
  switch (kind) {
    case Kind::RR:
      return two(ACK, 0x01);
    case Kind::RF:
      return two(ACK, 0x02);
    case Kind::AF:
      return two(ACK, 0x03);
    case Kind::AT:
      return two(ACK, 0x04);
    case Kind::CA:
      return two(ACK, 0x05);
    case Kind::RT:
      return two(ACK, ACK);
    case Kind::SI:
      return two(ENQ, 0x01);
    case Kind::EF:
      return two(ETX, 0x01);
    case Kind::ET:
      return two(EOT, 0x01);
    default:
      return {};
  }
}

std::string EncodeCounted(Kind kind, std::string_view body) {
  std::uint8_t type = 0;
  switch (kind) {
    case Kind::RI:
      type = ENQ;
      break;
    case Kind::HD:
      type = SOH;
      break;
    // Both go out as NAK, so only the body's opening R NUL lets CountedKind tell a resume from a
    // refusal.
    case Kind::NR:
    case Kind::RE:
      type = NAK;
      break;
    case Kind::CN:
      type = CAN;
      break;
    case Kind::TX:
      type = DLE;
      break;
    default:
      return {};
  }
  // The length is a single byte; a body of 256 would go out with length 0.
  if (body.size() > MaxBody) body = body.substr(0, MaxBody);
  std::string out;
  // Room for the type, RI's sub-type and the length.
  out.reserve(body.size() + 3);
  out.push_back(static_cast<char>(type));
  // RI is ENQ 02 len name: its sub-type comes before the length.
  if (kind == Kind::RI) out.push_back(static_cast<char>(0x02));
  out.push_back(static_cast<char>(body.size()));
  out.append(body);
  return out;
}

std::string EncodeData(std::string_view data, bool with_checksum) {
  // Empty data can't be sent, since length 0 already means 256 bytes.
  if (data.empty() || data.size() > MaxData) return {};
  std::string out;
  out.reserve(data.size() + 3);
  out.push_back(static_cast<char>(STX));
  // 256 & 0xFF is 0, which Push turns back into MaxData.
  out.push_back(static_cast<char>(data.size() & 0xFF));
  out.append(data);
  if (with_checksum) out.push_back(static_cast<char>(DataChecksum(data)));
  return out;
}

namespace {

Kind CountedKind(std::uint8_t type, std::string_view body) {
  switch (type) {
    case SOH:
      return Kind::HD;
    case STX:
      return Kind::DT;
    case NAK:
      // The NUL matters: a reason such as "Rejected" also starts with R but stays an NR.
      return body.size() >= 2 && body[0] == 'R' && body[1] == '\0' ? Kind::RE : Kind::NR;
    case CAN:
      return Kind::CN;
    case DLE:
      return Kind::TX;
    case ENQ:
      // Push gets here with ENQ only after the 02 of an RI; other ENQ packets go to ShortKind.
      return Kind::RI;
    default:
      return Kind::Unknown;
  }
}

Kind ShortKind(std::uint8_t type, std::uint8_t second) {
  switch (type) {
    case ACK:
      switch (second) {
        case 0x01:
          return Kind::RR;
        case 0x02:
          return Kind::RF;
        case 0x03:
          return Kind::AF;
        case 0x04:
          return Kind::AT;
        case 0x05:
          return Kind::CA;
        case ACK:
          return Kind::RT;
        default:
          return Kind::Unknown;
      }
    case ENQ:
      return second == 0x01 ? Kind::SI : Kind::Unknown;
    case ETX:
      return second == 0x01 ? Kind::EF : Kind::Unknown;
    case EOT:
      return second == 0x01 ? Kind::ET : Kind::Unknown;
    default:
      return Kind::Unknown;
  }
}

}  // namespace

std::optional<Packet> PacketParser::Push(std::uint8_t byte) {
  switch (state_) {
    case State::Type:
      type_ = byte;
      // Reset leaves an unfinished body behind and a returned packet leaves a moved-from string,
      // so the body is emptied as each packet begins.
      body_.clear();
      switch (byte) {
        case ACK:
        case ENQ:
        case ETX:
        case EOT:
          state_ = State::Second;
          return std::nullopt;
        case SOH:
        case STX:
        case NAK:
        case CAN:
        case DLE:
          state_ = State::Length;
          return std::nullopt;
        default:
          // The state stays at Type, so the very next byte is tried as the start of a packet.
          ++skipped_;
          return std::nullopt;
      }
    case State::Second:
      // ENQ 02 is RI, which goes on with a counted file name.
      if (type_ == ENQ && byte == 0x02) {
        state_ = State::Length;
        return std::nullopt;
      }
      state_ = State::Type;
      // An unrecognised pair is handed over as Unknown, not added to the skipped count, so the
      // caller can react to it.
      return Packet{ShortKind(type_, byte), {}, true};
    case State::Length:
      wanted_ = byte;
      // Only for data does length 0 mean 256; in the other counted packets it is an empty body.
      if (type_ == STX && wanted_ == 0) wanted_ = MaxData;
      if (wanted_ == 0) {
        state_ = State::Type;
        // Finished already: going on to Body would swallow the first byte of the next packet.
        return Packet{CountedKind(type_, body_), {}, true};
      }
      state_ = State::Body;
      return std::nullopt;
    case State::Body:
      body_.push_back(static_cast<char>(byte));
      if (body_.size() < wanted_) return std::nullopt;
      if (type_ == STX && checksum_mode_) {
        state_ = State::Checksum;
        return std::nullopt;
      }
      state_ = State::Type;
      // Braced initialisers run left to right, so CountedKind reads the body before it is moved
      // out.
      return Packet{CountedKind(type_, body_), std::move(body_), true};
    case State::Checksum:
      state_ = State::Type;
      // Must be worked out before the body is moved. A mismatch still yields the packet, with the
      // flag false, and the receiver decides what follows.
      const bool good = DataChecksum(body_) == byte;
      return Packet{Kind::DT, std::move(body_), good};
  }
  return std::nullopt;
}

}  // namespace yapp
