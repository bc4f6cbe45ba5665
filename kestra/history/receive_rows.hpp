#pragma once
// The receive window's text as rows of 80 cells, rebuilt from the bytes the
// teletype output is given, the way the console lays them out: carriage return
// to column 1, line feed to the next row, backspace one column back, a row full
// at column 80 going on in the next one. Finished rows are handed on.

#include <cstdint>
#include <functional>
#include <string>

namespace kestra {

struct HistoryRow {
  std::string cells;     // CP437, at most 80, trailing blanks left off
  bool wrapped = false;  // the text went on in the next row without a line end
};

class ReceiveRows {
 public:
  static constexpr std::size_t Columns = 80;
  using RowHandler = std::function<void(const HistoryRow&)>;

  void OnRow(RowHandler handler) { on_row_ = std::move(handler); }
  void Take(std::uint8_t c);
  // The row being written, not yet finished.
  const std::string& Current() const { return current_; }
  // Where the next byte goes in it, from 0.
  std::size_t Column() const { return column_; }

 private:
  void Finish(bool wrapped);

  RowHandler on_row_;
  std::string current_;
  std::size_t column_ = 0;
};

}  // namespace kestra
