#pragma once
// The text page as plain text, for tests and the headless front-end.

#include <string>

#include "pc/video/video.hpp"

namespace pc {

// Row (from 1) as its 80 character bytes, NUL shown as a space.
std::string row_text(const Video& video, int row);
// The characters of row, from column (from 1), count cells long.
std::string text_at(const Video& video, int row, int column, int count);
// The attribute of cell (row, column), both from 1; 0 outside the screen.
std::uint8_t attr_at(const Video& video, int row, int column);
// All 25 rows, trailing blanks cut, each ended by '\n'.
std::string text_dump(const Video& video);

}  // namespace pc
