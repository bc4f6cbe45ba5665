#pragma once
// Terminal attributes of a serial device through termios2, so any rate can be
// set. Its kernel header clashes with <termios.h>, so no termios type shows here.

#include <array>
#include <cstdint>
#include <optional>

#include "pc/serial/line_settings.hpp"

namespace pc::tty {

// A device's attributes as found, to be put back.
struct Saved {
  alignas(8) std::array<unsigned char, 128> bytes{};
};

// 0 on success, else errno (ENOTTY for something that is not a terminal).
int save(int fd, Saved& saved);
int restore(int fd, const Saved& saved);
// Raw mode (no echo, no line editing, no translation, no software or hardware
// flow control, receiver on, modem lines not required) with these settings.
int apply_raw(int fd, const LineSettings& settings);
// Discards what was received and not yet read.
int flush_input(int fd);
// The output rate the device is set to.
std::optional<std::uint32_t> output_baud(int fd);

}  // namespace pc::tty
