#pragma once
// KESTRA.CNF: one 78-byte record of screen colours, port settings and the snow
// choice, byte for byte as other stations write it (numbers little-endian).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestra {

struct ConfigRecord {
  static constexpr std::size_t Bytes = 78;
  // A length byte and 25 characters; only the first length of them are the text.
  using NameField = std::array<std::uint8_t, 26>;

  std::uint8_t lo_background = 0;
  std::uint8_t lo_foreground = 7;
  std::uint8_t hi_background = 0;
  std::uint8_t hi_foreground = 15;
  NameField first_name = MakeName("tenbuf.dat");
  std::array<std::uint8_t, 8> options = {0, 0, 0, 0, 0, 1, 0, 0};
  std::uint16_t baud_rate = 1200;
  std::uint8_t parity = 'E';
  std::uint8_t stop_bits = '1';
  std::uint8_t word_length = '8';
  NameField second_name = MakeName("CONFIG.TNC");
  std::uint8_t snow_checking = 0;
  std::uint8_t com_port = 1;
  std::array<std::uint8_t, 7> reserved{};

  static constexpr NameField MakeName(std::string_view text) {
    NameField field{};
    field[0] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size() && i + 1 < field.size(); ++i) {
      field[i + 1] = static_cast<std::uint8_t>(text[i]);
    }
    return field;
  }

  std::array<std::uint8_t, Bytes> Encode() const;
  static ConfigRecord Decode(std::span<const std::uint8_t, Bytes> bytes);
  bool operator==(const ConfigRecord&) const = default;
};

}  // namespace kestra
