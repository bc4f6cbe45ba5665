#pragma once
// The session log: lines of the receive window and lines sent, appended to a file
// as UTF-8 (the PC's glyphs translated), each written whole and at once, so a
// killed program loses nothing; optionally the date and time before each line.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "pc/clock/clock.hpp"

namespace kestra {

class SessionLog {
 public:
  // Before a line the keyboard sent.
  static constexpr std::string_view SentMark = "> ";

  explicit SessionLog(const pc::Clock& clock) : clock_(clock) {}
  ~SessionLog();
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  // Opens path for appending (made if missing); the reason when it cannot.
  base::Status Open(const std::string& path, bool time_stamps);
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  // One line of CP437 text, after prefix (plain ASCII).
  void WriteLine(std::string_view prefix, std::string_view cp437_text);

 private:
  const pc::Clock& clock_;
  int fd_ = -1;
  bool time_stamps_ = false;
};

}  // namespace kestra
