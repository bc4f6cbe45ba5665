/*
 * Reads characters and attributes out of the text page as strings and bytes; text_dump builds on
 * row_text, which builds on text_at.
 */
#include "pc/video/text_dump.hpp"

namespace pc {

std::string text_at(const Video& video, int row, int column, int count) {
  std::string text;
  const auto page = video.text_page();
  for (int i = 0; i < count; ++i) {
    const int cell = (row - 1) * text_columns + (column - 1) + i;
    // Cells count on across row ends, and a start before the first cell gives an empty string.
    if (cell < 0 || cell >= text_columns * text_rows) break;
    const std::uint8_t ch = page[static_cast<std::size_t>(cell) * 2];
    text.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
  }
  return text;
}

std::string row_text(const Video& video, int row) {
  return text_at(video, row, 1, text_columns);
}

std::uint8_t attr_at(const Video& video, int row, int column) {
  if (row < 1 || row > text_rows || column < 1 || column > text_columns) return 0;
  return video.text_page()[text_cell_offset(row - 1, column - 1) + 1];
}

std::string text_dump(const Video& video) {
  std::string dump;
  for (int row = 1; row <= text_rows; ++row) {
    std::string line = row_text(video, row);
    // On a blank row npos + 1 wraps to 0 and the whole row goes.
    line.erase(line.find_last_not_of(' ') + 1);
    dump += line;
    dump += '\n';
  }
  return dump;
}

}  // namespace pc
