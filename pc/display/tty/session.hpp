#pragma once
// Owns the terminal while a front-end draws on it: raw mode (no ISIG, IXON,
// ICRNL, echo or canonical input), the alternate screen, and their undoing on
// every way out: destruction, exit(), fatal signals (restore, then re-raise),
// SIGTSTP (restore, stop, re-enter on SIGCONT). SIGWINCH and SIGCONT are noted
// for a redraw and wake wait() through a pipe.

#include <termios.h>

#include <csignal>
#include <string>

namespace pc {

class TerminalSession {
 public:
  // Takes over the terminal on in_fd/out_fd, writing enter on start and restore
  // on every way out. Throws std::runtime_error when in_fd is not a terminal or
  // another session is active.
  TerminalSession(int in_fd, int out_fd, const std::string& enter, const std::string& restore);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  int in_fd() const;
  int out_fd() const;
  // Readable after SIGWINCH or SIGCONT.
  int signal_fd() const;
  // Whether a resize or resume happened since the last call (clears the note).
  [[nodiscard]] bool take_redraw_request();
  void drain_signal_fd();
  // Columns and rows of the terminal (0 when unknown).
  void size(int& columns, int& rows) const;
  // Pixels of the terminal's text area (0 when the terminal does not say).
  void pixel_size(int& width, int& height) const;

  // Writes all of text in one write() where the terminal takes it.
  [[nodiscard]] bool write_all(const std::string& text) const;
};

}  // namespace pc
