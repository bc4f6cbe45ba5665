/*
 * Checks that the message for a terminal below 80 x 25 is wrapped and cut to the given columns and
 * rows, with no word lost when there is room.
 */
#include "pc/display/tty/size_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  // One blank goes between lines, so a blank kept at a line's end would show up doubled and fail
  // the comparison.
  for (const std::string& line : lines) out += (out.empty() ? "" : " ") + line;
  return out;
}

TEST(TerminalSizeMessage, FitsTheTerminalItDescribes) {
  struct Case {
    int columns, rows;
  };
  for (const Case c : {Case{79, 25}, Case{70, 20}, Case{40, 10}, Case{12, 24}}) {
    const auto lines = size_message_lines(c.columns, c.rows);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), static_cast<std::size_t>(c.rows)) << c.columns << "x" << c.rows;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(c.columns)) << '"' << line << '"';
    }
    // Nothing lost when there is room: the words in order, broken only at blanks.
    EXPECT_EQ(joined(lines), "The terminal is " + std::to_string(c.columns) + " x " +
                                 std::to_string(c.rows) +
                                 "; the PC screen needs at least 80 x 25. Please make the "
                                 "terminal larger.");
  }
}

TEST(TerminalSizeMessage, TinyTerminalsGetWhatFits) {
  const auto narrow = size_message_lines(4, 100);
  for (const std::string& line : narrow) EXPECT_LE(line.size(), 4u) << line;
  EXPECT_EQ(narrow[1], "term") << "a long word is cut";
  EXPECT_EQ(size_message_lines(80, 1).size(), 1u);
  EXPECT_TRUE(size_message_lines(0, 0).empty());
}

}  // namespace
}  // namespace pc
