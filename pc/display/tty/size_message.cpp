/*
 * Builds the notice text and wraps it greedily at spaces to the given width, cutting words that
 * are wider than a line and dropping lines beyond the given height.
 */
#include "pc/display/tty/size_message.hpp"

#include <sstream>

#include "pc/video/video.hpp"

namespace pc {

std::vector<std::string> size_message_lines(int columns, int rows) {
  std::vector<std::string> lines;
  if (columns <= 0 || rows <= 0) return lines;
  const std::string text = "The terminal is " + std::to_string(columns) + " x " +
                           std::to_string(rows) + "; the PC screen needs at least " +
                           std::to_string(text_columns) + " x " + std::to_string(text_rows) +
                           ". Please make the terminal larger.";
  const auto width = static_cast<std::size_t>(columns);
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    // At width 5, "terminal" first pushes out the pending "The", then gives the line "termi" and
    // leaves "nal" to start the next one.
    while (word.size() > width) {  // only in very narrow terminals
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    // The 1 is the joining space: at width 12, "The terminal" is 3 + 1 + 8 = 12 and still fits.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    line += line.empty() ? word : " " + word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

}  // namespace pc
