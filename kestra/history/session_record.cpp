/*
 * Keeps finished rows for the scrollback and, while the log is open, joins them into whole lines
 * for it. Received rows arrive through the handler given to rows_, and sent bytes gather in a line
 * of their own until a carriage return.
 */
#include "kestra/history/session_record.hpp"

#include "pc/console/ascii.hpp"

namespace kestra {

namespace {
constexpr std::uint8_t backspace = 0x08;
}  // namespace

SessionRecord::SessionRecord(const pc::Clock& clock) : log_(clock) {
  // The handler holds this object's address, so the record must stay in place while rows arrive.
  rows_.OnRow([this](const HistoryRow& row) { KeepRow(row); });
}

void SessionRecord::KeepRow(const HistoryRow& row) {
  history_.push_back(row.cells);
  if (history_.size() > HistoryRows) history_.pop_front();
  // The history is filled first, so it grows without a log too.
  if (!log_.IsOpen()) return;
  if (row.wrapped) {
    received_line_ += row.cells;
    // A full row's blanks belong to the line that goes on.
    received_line_.resize(received_line_.size() + ReceiveRows::Columns - row.cells.size(), ' ');
    return;
  }
  received_line_ += row.cells;
  const auto last = received_line_.find_last_not_of(' ');
  received_line_.resize(last == std::string::npos ? 0 : last + 1);
  log_.WriteLine({}, received_line_);
  received_line_.clear();
}

void SessionRecord::Sent(std::uint8_t c) {
  if (!log_.IsOpen()) return;
  if (c == pc::ascii::carriage_return) {
    log_.WriteLine(SessionLog::SentMark, sent_line_);
    sent_line_.clear();
  } else if (c == backspace) {
    if (!sent_line_.empty()) sent_line_.pop_back();
  } else if (c < 0x20 || c == 0x7F) {
    // A control character (the TNC's command character and the like) as ^X.
    sent_line_ += '^';
    // Byte 3 becomes 0x43, so the log shows ^C.
    sent_line_ += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
  } else {
    sent_line_ += static_cast<char>(c);
  }
}

}  // namespace kestra
