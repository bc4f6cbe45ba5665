#pragma once
// YAPP packets: a type byte, then for most a length and a counted body. The
// parser takes received bytes one at a time; bytes outside any packet (a TNC's
// text, noise between frames) are skipped and counted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yapp {

inline constexpr std::uint8_t SOH = 0x01;
inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t EOT = 0x04;
inline constexpr std::uint8_t ENQ = 0x05;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t DLE = 0x10;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t CAN = 0x18;

// The most data one DT carries (its length byte 0 stands for it).
inline constexpr std::size_t MaxData = 256;
// The most a counted body holds.
inline constexpr std::size_t MaxBody = 255;

enum class Kind {
  RR,       // receive ready
  RF,       // receive file (plain data)
  AF,       // end of file acknowledged
  AT,       // end of transmission acknowledged
  CA,       // cancel acknowledged
  RT,       // receive file with checksums
  SI,       // send init
  RI,       // receive init (server mode), body = the file name asked for
  HD,       // header, body = name NUL size NUL [date/time NUL]
  DT,       // data, body = the data
  EF,       // end of file
  ET,       // end of transmission
  NR,       // not ready, body = reason
  RE,       // resume, body = 'R' NUL size NUL ['C' NUL]
  CN,       // cancel, body = reason
  TX,       // text (server mode)
  Unknown,  // a type byte followed by what no packet has
};

std::string_view KindName(Kind kind);

struct Packet {
  Kind kind = Kind::Unknown;
  std::string body;
  // DT in checksum mode: whether the received checksum matched the data.
  bool checksum_good = true;
};

// The 8-bit sum of the data bytes.
std::uint8_t DataChecksum(std::string_view data);

// Packets as they go out. Bodies longer than MaxBody are cut; data must be 1 to
// MaxData bytes.
std::string EncodeShort(Kind kind);                           // RR RF AF AT CA RT SI EF ET
std::string EncodeCounted(Kind kind, std::string_view body);  // RI HD NR RE CN TX
std::string EncodeData(std::string_view data, bool with_checksum);

class PacketParser {
 public:
  // Whether DTs carry a checksum byte after their data; set when the mode is agreed.
  void SetChecksumMode(bool on) { checksum_mode_ = on; }
  [[nodiscard]] bool ChecksumMode() const { return checksum_mode_; }

  // One received byte; a packet when it completed one.
  std::optional<Packet> Push(std::uint8_t byte);
  // Whether part of a packet has arrived.
  [[nodiscard]] bool InPacket() const { return state_ != State::Type; }
  // Bytes skipped outside any packet since the start.
  std::size_t Skipped() const { return skipped_; }
  // Forgets a packet under way.
  void Reset() { state_ = State::Type; }

 private:
  enum class State { Type, Second, Length, Body, Checksum };
  State state_ = State::Type;
  std::uint8_t type_ = 0;
  std::size_t wanted_ = 0;
  std::string body_;
  bool checksum_mode_ = false;
  std::size_t skipped_ = 0;
};

}  // namespace yapp
