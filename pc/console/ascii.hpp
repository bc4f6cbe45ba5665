#pragma once
// The line-ending control characters, one definition for the console, the TNC's
// command language, the terminal and the viewer.

#include <cstdint>

namespace pc::ascii {

inline constexpr std::uint8_t line_feed = 0x0A;
inline constexpr std::uint8_t carriage_return = 0x0D;

}  // namespace pc::ascii
