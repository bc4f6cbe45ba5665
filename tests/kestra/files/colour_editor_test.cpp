#include "kestra/files/colour_editor.hpp"

#include <string>
#include <vector>

#include "tests/kestra/files/files_desk.hpp"

namespace testing_support {
namespace {

constexpr std::uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F10 = 0x4400;

class ColourEditorTest : public FilesDesk {
 protected:
  ColourEditorTest() {
    screen.SetAttrs({.lo = 0x07, .hi = 0x0F, .lo_inverse = 0x70, .hi_inverse = 0x70});
    // Normal text, highlighted text, a selection bar and a cell of another colour.
    screen.FillBox({.row = 1, .column = 1}, {.row = 25, .column = 80}, 'n', 0x07);
    screen.FillCellsAt({.row = 2, .column = 1}, 'h', 10, 0x0F, false);
    screen.FillCellsAt({.row = 3, .column = 1}, 'b', 10, 0x70, false);
    screen.FillCellsAt({.row = 4, .column = 1}, 'o', 10, 0x1E, false);
  }
  std::string Page() const {
    const auto page = machine.video.text_page();
    return {page.begin(), page.end()};
  }
  std::vector<std::uint16_t> Times(std::uint16_t key, int n) {
    return std::vector<std::uint16_t>(static_cast<std::size_t>(n), key);
  }
  kestra::ColourEditor editor{kit};
};

// The Lo 15 / Hi 14 example: normal text goes to 0Fh and on, as 0Fh was the old
// highlight, to 0Eh with the highlighted text.
TEST_F(ColourEditorTest, RecolouringIsChained) {
  std::vector<std::string> values_rows;
  display->look = [&](const pc::Video& video) { values_rows.push_back(pc::row_text(video, 6)); };
  Keys(Times(F1, 8));
  Keys(Times(F3, 15));
  Keys({pc::keystroke_for_char(';'), pc::keystroke_for_char('1'), F10, pc::keystroke_for_char('x'),
        pc::key::f1, pc::keystroke_for_char('Y')});
  editor.EditColours();
  EXPECT_EQ(screen.LoAttr(), 0x0F);
  EXPECT_EQ(screen.HiAttr(), 0x0E);
  EXPECT_EQ(screen.LoInverseAttr(), 0x70);
  EXPECT_EQ(screen.HiInverseAttr(), 0x60);
  EXPECT_EQ(machine.console.text_attr(), 0x0F);
  EXPECT_EQ(AttrAt(1, 1), 0x0E);
  EXPECT_EQ(AttrAt(2, 1), 0x0E);
  EXPECT_EQ(AttrAt(3, 1), 0x60);  // old LoInverse 70h -> 70h, then HiInverse 70h -> 60h
  EXPECT_EQ(AttrAt(4, 1), 0x1E);
  EXPECT_EQ(TextAt(1, 1, 3), "nnn");
  // The values as first shown, and after the last F3.
  ASSERT_GE(values_rows.size(), 24u);
  EXPECT_EQ(values_rows[0].substr(0, 66),
            "     7                   0                  15                   0");
  EXPECT_EQ(values_rows[23].substr(0, 66),
            "    15                   0                  14                   0");
}

TEST_F(ColourEditorTest, FullCyclesComeBackAndNoChangesNothing) {
  const std::string before = Page();
  std::string samples;
  display->look = [&](const pc::Video& video) {
    if (samples.empty()) {
      samples = pc::text_at(video, 8, 1, 11) + "|" + pc::text_at(video, 9, 2, 9);
      samples += "|" + std::to_string(pc::attr_at(video, 9, 2)) + "|" +
                 std::to_string(pc::attr_at(video, 9, 41));
    }
  };
  Keys(Times(F1, 16));
  Keys(Times(F2, 8));
  Keys(Times(F4, 3));
  Keys({F10, pc::keystroke_for_char('N')});
  editor.EditColours();
  EXPECT_EQ(screen.LoAttr(), 0x07);
  EXPECT_EQ(screen.HiAttr(), 0x0F);
  EXPECT_EQ(screen.HiInverseAttr(), 0x70);
  EXPECT_EQ(DifferingCells(before, Page()), "");
  EXPECT_EQ(samples, "\xC9 Lo Fore \xBB|" + std::string(9, '\xDB') + "|7|15");

  // Sixteen F1 and eight F2 confirmed with Y change nothing either.
  Keys(Times(F1, 16));
  Keys(Times(F2, 8));
  Keys({F10, pc::keystroke_for_char('y')});
  editor.EditColours();
  EXPECT_EQ(screen.LoAttr(), 0x07);
  EXPECT_EQ(DifferingCells(before, Page()), "");
}

}  // namespace
}  // namespace testing_support
