#pragma once
// Keeps the record of a session from the terminal's text: the rows of the
// receive window for the scrollback, and the session log when there is one
// (received lines whole, however many rows they took; sent lines marked).

#include <cstdint>
#include <deque>
#include <string>

#include "kestra/history/receive_rows.hpp"
#include "kestra/history/session_log.hpp"
#include "kestra/terminal/text_watcher.hpp"

namespace kestra {

class SessionRecord final : public TextWatcher {
 public:
  static constexpr std::size_t HistoryRows = 10000;

  explicit SessionRecord(const pc::Clock& clock);

  void Shown(std::uint8_t c) override { rows_.Take(c); }
  void Sent(std::uint8_t c) override;

  SessionLog& Log() { return log_; }
  // The finished rows, oldest first, at most HistoryRows of them.
  const std::deque<std::string>& History() const { return history_; }
  // The row being written now.
  const std::string& CurrentRow() const { return rows_.Current(); }

 private:
  void KeepRow(const HistoryRow& row);

  ReceiveRows rows_;
  SessionLog log_;
  std::deque<std::string> history_;
  std::string received_line_;  // rows of one line that wrapped
  std::string sent_line_;
};

}  // namespace kestra
