#pragma once
// Serial devices put back when the program dies of a signal: the settings and
// modem lines they had at open, break off, and the UUCP lock file removed. The
// terminal front-end restores the terminal on the same signals; this runs first
// and hands the signal on to whatever handled it before.
//
// A signal handler can only reach static storage, so the table lives there; a
// device line adds itself at open and takes itself out once it has put the
// device back or lost it.

#include <string>

#include "pc/serial/tty_settings.hpp"

namespace pc::port_restore {

inline constexpr int max_ports = 8;

// lock_path: the UUCP lock file to remove as well (empty: none). Returns the
// entry's number, or -1 when the table is full (then only a normal close puts
// the device back).
int add(int fd, const tty::Saved& saved, bool has_modem_lines, int saved_modem_bits,
        const std::string& lock_path);
void remove(int entry);

// What the handler does, for callers that end the program themselves.
void restore_all();

}  // namespace pc::port_restore
