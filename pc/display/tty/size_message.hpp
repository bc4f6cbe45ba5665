#pragma once
// The notice shown instead of the PC screen while the terminal is smaller than
// 80 x 25, broken into lines that fit it (autowrap is off while we draw).

#include <string>
#include <vector>

namespace pc {

// At most rows lines of at most columns characters each; a word longer than a
// line is cut.
std::vector<std::string> size_message_lines(int columns, int rows);

}  // namespace pc
