#pragma once
// The TNC's command language as both programs and the simulator speak it:
// the command character, the commands, the prompt and messages recognised in
// its output, and the timing of the transparent-mode escape.

#include <cstdint>
#include <string_view>

#include "pc/console/ascii.hpp"

namespace tnc {

// Ctrl-C: leaves converse or WEFAX mode for command mode.
inline constexpr std::uint8_t command_char = 0x03;
using pc::ascii::carriage_return;
using pc::ascii::line_feed;

// Shown in command mode after every carriage return.
inline constexpr std::string_view prompt = "cmd:";

// Commands, each sent followed by a carriage return.
inline constexpr std::string_view conv = "CONV";
inline constexpr std::string_view trans = "TRANS";
inline constexpr std::string_view conv_line = "CONV\r";
inline constexpr std::string_view trans_line = "TRANS\r";

// The viewer's WEFAX dialogue.
inline constexpr std::string_view maxusers = "MAXUSERS";
inline constexpr std::string_view maxusers_line = "MAXUSERS\r";
// What the TNC echoes before the line that restores the setting.
inline constexpr std::string_view maxusers_echo = "MAXUSERS\r\n";
inline constexpr std::string_view maxusers_single = "MAXUSERS 0/1";
inline constexpr std::string_view maxusers_single_line = "MAXUSERS 0/1\r";
inline constexpr std::string_view wefax = "WEFAX 1280";
inline constexpr std::string_view wefax_line = "WEFAX 1280\r";
// What the TNC echoes before the scan stream starts.
inline constexpr std::string_view wefax_echo = "WEFAX 1280\r\n";
// Bytes in one WEFAX scan line (one bit a pixel, 640 pixels).
inline constexpr int wefax_line_bytes = 80;

// Ends the current received line wherever it appears (the TNC's own message
// is "*** DISCONNECTED", which contains it).
inline constexpr std::string_view disconnected = "** DISCONNECTED";

// The transparent-mode escape as the sender times it, in BIOS ticks:
// silence, then the command character three times, then the prompt.
inline constexpr int escape_silence_ticks = 45;
inline constexpr int escape_count = 3;
inline constexpr int escape_gap_ticks = 5;

}  // namespace tnc
