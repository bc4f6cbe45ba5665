#pragma once
// Keeps the record of a session from the terminal's text: the rows of the
// receive window for the scrollback, and the session log when there is one
// (received lines whole, however many rows they took; sent lines marked, and
// so their echo in the receive window left out; a run of lines that are not
// text, such as a scan stream shown raw, one note instead of its bytes).

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "kestra/history/receive_rows.hpp"
#include "kestra/history/session_log.hpp"
#include "kestra/terminal/text_watcher.hpp"

namespace kestra {

class SessionRecord final : public TextWatcher {
 public:
  static constexpr std::size_t HistoryRows = 10000;
  // A line that goes on longer is logged in parts of this size, so a stream
  // without line ends is judged and dropped as it comes, not gathered.
  static constexpr std::size_t LongestLine = 4096;
  // In the log, in place of a run of lines that are not text.
  static constexpr std::string_view NotTextNote = "[bytes that are not text left out]";

  explicit SessionRecord(const pc::Clock& clock);

  void Shown(std::uint8_t c) override { rows_.Take(c); }
  void Sent(std::uint8_t c) override;
  void EchoBegins() override;
  void EchoEnds() override { echo_ = false; }

  SessionLog& Log() { return log_; }
  // The finished rows, oldest first, at most HistoryRows of them.
  const std::deque<std::string>& History() const { return history_; }
  // The row being written now.
  const std::string& CurrentRow() const { return rows_.Current(); }

 private:
  void KeepRow(const HistoryRow& row);
  void LogReceived();

  ReceiveRows rows_;
  SessionLog log_;
  std::deque<std::string> history_;
  std::string received_line_;  // rows of one line that wrapped
  std::string sent_line_;
  bool echo_ = false;
  // Columns of the current row written before the echo began (the prompt the
  // typed line follows); 0 once the echo has gone past that row.
  std::size_t echo_column_ = 0;
  bool in_not_text_ = false;  // the note for this run is written
  std::size_t held_blank_rows_ = 0;
};

}  // namespace kestra
