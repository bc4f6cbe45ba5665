/*
 * Converts the configuration record to and from its 78-byte file image. Encode and Decode place
 * each field by explicit offset instead of copying the struct, so compiler padding and host byte
 * order cannot alter the layout. The two must stay mirror images: a field moved in one has to move
 * in the other.
 */
#include "kestra/files/config_record.hpp"

#include <algorithm>

namespace kestra {

namespace {
// Field offsets in the record.
constexpr std::size_t FirstNameAt = 4;
// Each offset is the previous one plus that field's size: the name at 4 takes 26 bytes, so the
// options start at 30. The reserved bytes run from 71 to the end at 78.
constexpr std::size_t OptionsAt = 30;
constexpr std::size_t BaudRateAt = 38;
constexpr std::size_t ParityAt = 40;
constexpr std::size_t StopBitsAt = 41;
constexpr std::size_t WordLengthAt = 42;
constexpr std::size_t SecondNameAt = 43;
constexpr std::size_t SnowCheckingAt = 69;
constexpr std::size_t ComPortAt = 70;
constexpr std::size_t ReservedAt = 71;
}  // namespace

std::array<std::uint8_t, ConfigRecord::Bytes> ConfigRecord::Encode() const {
  std::array<std::uint8_t, Bytes> bytes{};
  bytes[0] = lo_background;
  bytes[1] = lo_foreground;
  bytes[2] = hi_background;
  bytes[3] = hi_foreground;
  std::copy(first_name.begin(), first_name.end(), bytes.begin() + FirstNameAt);
  std::copy(options.begin(), options.end(), bytes.begin() + OptionsAt);
  // Low byte first: 1200 is 0x04B0 and is stored as B0 04.
  bytes[BaudRateAt] = static_cast<std::uint8_t>(baud_rate & 0xFF);
  bytes[BaudRateAt + 1] = static_cast<std::uint8_t>(baud_rate >> 8);
  bytes[ParityAt] = parity;
  bytes[StopBitsAt] = stop_bits;
  bytes[WordLengthAt] = word_length;
  std::copy(second_name.begin(), second_name.end(), bytes.begin() + SecondNameAt);
  bytes[SnowCheckingAt] = snow_checking;
  bytes[ComPortAt] = com_port;
  std::copy(reserved.begin(), reserved.end(), bytes.begin() + ReservedAt);
  return bytes;
}

// Bytes are taken over unchecked; ApplyPortFields is where odd port values are mapped to usable
// ones.
ConfigRecord ConfigRecord::Decode(std::span<const std::uint8_t, Bytes> bytes) {
  ConfigRecord record;
  record.lo_background = bytes[0];
  record.lo_foreground = bytes[1];
  record.hi_background = bytes[2];
  record.hi_foreground = bytes[3];
  std::copy_n(bytes.begin() + FirstNameAt, record.first_name.size(), record.first_name.begin());
  std::copy_n(bytes.begin() + OptionsAt, record.options.size(), record.options.begin());
  record.baud_rate = static_cast<std::uint16_t>(bytes[BaudRateAt] | (bytes[BaudRateAt + 1] << 8));
  record.parity = bytes[ParityAt];
  record.stop_bits = bytes[StopBitsAt];
  record.word_length = bytes[WordLengthAt];
  std::copy_n(bytes.begin() + SecondNameAt, record.second_name.size(), record.second_name.begin());
  record.snow_checking = bytes[SnowCheckingAt];
  record.com_port = bytes[ComPortAt];
  std::copy_n(bytes.begin() + ReservedAt, record.reserved.size(), record.reserved.begin());
  return record;
}

}  // namespace kestra
