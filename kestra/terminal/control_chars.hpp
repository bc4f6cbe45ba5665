#pragma once
// The control characters the terminal acts on, by their ASCII codes.

#include <cstdint>

namespace kestra::ascii {

inline constexpr std::uint8_t CtrlA = 1;
inline constexpr std::uint8_t Backspace = 8;
inline constexpr std::uint8_t Tab = 9;
inline constexpr std::uint8_t CtrlQ = 17;
inline constexpr std::uint8_t CtrlS = 19;
inline constexpr std::uint8_t Esc = 27;

}  // namespace kestra::ascii
