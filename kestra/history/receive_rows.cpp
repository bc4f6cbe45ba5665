/*
 * Lays received bytes out in a row buffer: Take moves the column or writes a cell, and at a line
 * feed or the 80th cell Finish trims trailing blanks and hands the row on.
 */
#include "kestra/history/receive_rows.hpp"

#include "pc/console/ascii.hpp"

namespace kestra {

namespace {
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t bell = 0x07;
}  // namespace

void ReceiveRows::Take(std::uint8_t c) {
  switch (c) {
    case pc::ascii::carriage_return:
      column_ = 0;
      return;
    case pc::ascii::line_feed:
      Finish(false);  // the column stays, as on the screen
      return;
    case backspace:
      if (column_ > 0) --column_;
      return;
    case bell:
      return;
    default:
      break;
  }
  // Fills skipped cells: after "AB" and a bare line feed, the next character lands behind two
  // blanks.
  if (current_.size() <= column_) current_.resize(column_ + 1, ' ');
  current_[column_] = static_cast<char>(c);
  if (++column_ == Columns) {
    column_ = 0;
    Finish(true);
  }
}

void ReceiveRows::Finish(bool wrapped) {
  HistoryRow row{std::move(current_), wrapped};
  current_.clear();
  const auto last = row.cells.find_last_not_of(' ');
  row.cells.resize(last == std::string::npos ? 0 : last + 1);
  if (on_row_) on_row_(row);
}

}  // namespace kestra
