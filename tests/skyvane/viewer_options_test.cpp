/*
 * Feeds word lists and a probed painter to ApplyOptions and compares the chosen painter, the TNC
 * flag and the messages. The words are examined from the last to the first, so a painter option
 * further left overrides one further right.
 */
#include "skyvane/viewer_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skyvane {
namespace {

struct OptionCase {
  std::vector<std::string> arguments;
  // Passed as the second argument; it stays the result when no word picks a painter.
  PainterKind probed;
  PainterKind painter;
  bool single_port_tnc;
  // In order of examination: for "-1 -c" the message for "-c" comes first.
  std::vector<std::string> messages;
};

TEST(ApplyOptions, ExaminesTheWordsFromLastToFirst) {
  const std::vector<OptionCase> cases = {
      {{}, PainterKind::ega, PainterKind::ega, false, {}},
      {{}, PainterKind::cga, PainterKind::cga, false, {}},
      {{"-1", "-c"},
       PainterKind::ega,
       PainterKind::cga,
       true,
       {"Using CGA\n", "Set for single port TNC\n"}},
      // The leftmost painter option decides.
      {{"-e", "-c"}, PainterKind::cga, PainterKind::ega, false, {"Using CGA\n", "Using EGA\n"}},
      {{"-c", "-e"}, PainterKind::ega, PainterKind::cga, false, {"Using EGA\n", "Using CGA\n"}},
      // Only the character after '-' or '/' counts.
      {{"/cga"}, PainterKind::ega, PainterKind::cga, false, {"Using CGA\n"}},
      {{"/1x", "-ega"},
       PainterKind::cga,
       PainterKind::ega,
       true,
       {"Using EGA\n", "Set for single port TNC\n"}},
      // Upper case, other characters, bare words and lone dashes do nothing.
      {{"-C", "-E", "/x", "c", "e", "1", "-", "/", ""},
       PainterKind::ega,
       PainterKind::ega,
       false,
       {}},
  };
  for (const OptionCase& c : cases) {
    // Word 0 is the program name, so the options under test start at index 1.
    std::vector<std::string> words = {"skyvane"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    const ViewerOptions options = ApplyOptions(words, c.probed);
    std::string shown;
    for (const std::string& a : c.arguments) shown += "'" + a + "' ";
    EXPECT_EQ(options.painter, c.painter) << shown;
    EXPECT_EQ(options.single_port_tnc, c.single_port_tnc) << shown;
    EXPECT_EQ(options.messages, c.messages) << shown;
  }
}

// Read as options, these names would pick CGA, add an EGA message or set the TNC flag.
TEST(ApplyOptions, TheProgramNameIsNeverAnOption) {
  for (const char* name : {"/cache/skyvane", "/efs/skyvane", "/1/skyvane", "-c"}) {
    const ViewerOptions options = ApplyOptions({name}, PainterKind::ega);
    EXPECT_EQ(options.painter, PainterKind::ega) << name;
    EXPECT_FALSE(options.single_port_tnc) << name;
    EXPECT_TRUE(options.messages.empty()) << name;
  }
  // An empty list lacks even a program name and must still be accepted.
  EXPECT_TRUE(ApplyOptions({}, PainterKind::cga).messages.empty());
}

}  // namespace
}  // namespace skyvane
