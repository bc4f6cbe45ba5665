#include "kestra/history/session_record.hpp"

#include "pc/console/ascii.hpp"

namespace kestra {

namespace {

constexpr std::uint8_t backspace = 0x08;

bool is_control(std::uint8_t c) {
  return c < 0x20 || c == 0x7F;
}

// Text from a TNC or a peer is printable: control characters are rare and a
// long line is not mostly PC glyphs. A raw scan or picture stream is full of
// both. Within a run of such lines, only plain ASCII counts as text again.
bool is_text(std::string_view line, bool after_not_text) {
  std::size_t controls = 0;
  std::size_t high = 0;
  for (const char ch : line) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (is_control(c)) ++controls;
    if (c >= 0x80) ++high;
  }
  if (after_not_text) return controls == 0 && high == 0;
  if (controls >= 2 && controls * 8 >= line.size()) return false;
  return !(line.size() > ReceiveRows::Columns && high * 2 > line.size());
}

}  // namespace

SessionRecord::SessionRecord(const pc::Clock& clock) : log_(clock) {
  // The handler holds this object's address, so the record must stay in place while rows arrive.
  rows_.OnRow([this](const HistoryRow& row) { KeepRow(row); });
}

void SessionRecord::EchoBegins() {
  echo_ = true;
  echo_column_ = rows_.Column();
}

void SessionRecord::KeepRow(const HistoryRow& row) {
  history_.push_back(row.cells);
  if (history_.size() > HistoryRows) history_.pop_front();
  if (!log_.IsOpen()) return;
  // The echo repeats what the sent line logs: only the row's text before it counts.
  const std::string_view cells =
      echo_ ? std::string_view(row.cells).substr(0, echo_column_) : std::string_view(row.cells);
  if (echo_) {
    echo_column_ = 0;
    if (cells.empty() && received_line_.empty()) return;
  }
  received_line_ += cells;
  if (row.wrapped && !echo_) {
    // A full row's blanks belong to the line that goes on.
    received_line_.resize(received_line_.size() + ReceiveRows::Columns - row.cells.size(), ' ');
    if (received_line_.size() < LongestLine) return;
  }
  LogReceived();
}

void SessionRecord::LogReceived() {
  const auto last = received_line_.find_last_not_of(' ');
  received_line_.resize(last == std::string::npos ? 0 : last + 1);
  if (in_not_text_ && received_line_.empty()) {
    // A blank row after a stream: part of it if the stream goes on, the
    // screen's own if text follows.
    ++held_blank_rows_;
  } else if (!is_text(received_line_, in_not_text_)) {
    if (!in_not_text_) log_.WriteLine({}, NotTextNote);
    in_not_text_ = true;
    held_blank_rows_ = 0;
  } else {
    in_not_text_ = false;
    for (; held_blank_rows_ > 0; --held_blank_rows_) log_.WriteLine({}, {});
    log_.WriteLine({}, received_line_);
  }
  received_line_.clear();
}

void SessionRecord::Sent(std::uint8_t c) {
  if (!log_.IsOpen()) return;
  if (c == pc::ascii::carriage_return) {
    // Blank rows held after a stream were on the screen before this line.
    for (; held_blank_rows_ > 0; --held_blank_rows_) log_.WriteLine({}, {});
    log_.WriteLine(SessionLog::SentMark, sent_line_);
    sent_line_.clear();
  } else if (c == backspace) {
    if (!sent_line_.empty()) sent_line_.pop_back();
  } else if (is_control(c)) {
    // A control character (the TNC's command character and the like) as ^X.
    sent_line_ += '^';
    sent_line_ += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
  } else {
    sent_line_ += static_cast<char>(c);
  }
}

}  // namespace kestra
