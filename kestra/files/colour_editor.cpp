/*
 * Lets the operator step four colour numbers, then packs them into the screen's attribute bytes.
 * EditColours drives it: it draws a working copy, waits for a function key, changes one number and
 * draws again until F10. The screen kit keeps its old attributes until the question is answered
 * with yes. Nothing is written to disk here; Configuration::SaveConfig later takes the colours
 * from the screen kit.
 */
#include "kestra/files/colour_editor.hpp"

#include <array>
#include <cstdio>

namespace kestra {

namespace {

constexpr std::uint8_t FullBlock = 0xDB;

struct Sample {
  std::string_view title;
  int left;  // frame from row 8 to 16, ten columns right of this
  int value_column;
};
// The order must match the values array in DrawSamples, which is paired with this table by index.
constexpr std::array<Sample, 4> Samples = {{
    {"Lo Fore", 1, 5},
    {"Lo Back", 20, 25},
    {"Hi Fore", 40, 45},
    {"HI Back", 60, 65},
}};

}  // namespace

void RecolourPage(std::span<std::uint8_t> page, const ScreenAttrs& old_attrs,
                  const ScreenAttrs& new_attrs) {
  // A text page alternates character and attribute bytes, so the attributes sit at the odd offsets
  // and the characters stay untouched.
  for (std::size_t at = 1; at < page.size(); at += 2) {
    std::uint8_t& attr = page[at];
    // The order of the tests matters. If lo goes from 0x07 to 0x0F while hi goes from 0x0F to
    // 0x0E, a 0x07 cell becomes 0x0F here and 0x0E at the next test.
    if (attr == old_attrs.lo) attr = new_attrs.lo;
    if (attr == old_attrs.hi) attr = new_attrs.hi;
    if (attr == old_attrs.lo_inverse) attr = new_attrs.lo_inverse;
    if (attr == old_attrs.hi_inverse) attr = new_attrs.hi_inverse;
  }
}

void ColourEditor::DrawSamples(const Working& colours) {
  const std::array<int, 4> values = {colours.lo_foreground, colours.lo_background,
                                     colours.hi_foreground, colours.hi_background};
  for (std::size_t i = 0; i < Samples.size(); ++i) {
    const Sample& sample = Samples[i];
    const auto left = sample.left;
    popup_.DrawFrame({.row = 8, .column = left}, {.row = 16, .column = left + 10}, sample.title,
                     screen_.LoAttr());
    // The colour shows as a foreground colour on black.
    screen_.FillBox({.row = 9, .column = left + 1}, {.row = 15, .column = left + 9}, FullBlock,
                    static_cast<std::uint8_t>(values[i]));
  }
  screen_.WriteAt({.row = 20, .column = 8},
                  "F1 - Toggle Low Int Foreground        F2 - Toggle Low Int Background", false);
  screen_.WriteAt({.row = 21, .column = 8},
                  "F3 _ Toggle Hi  Int Foreground        F4 - Toggle Hi  Int Background", false);
  screen_.WriteAt({.row = 23, .column = 8}, "                 F10 - When All Colors are correct",
                  false);

  pc::Console& console = console_;
  console.window(pc::screen_top_left, pc::screen_bottom_right);
  for (std::size_t i = 0; i < Samples.size(); ++i) {
    char text[8];
    // Padding to two columns lets a wrapped value cover the old one: after 15, a 0 is written as a
    // space and a digit, so no stray digit stays behind.
    std::snprintf(text, sizeof text, "%2d", values[i]);
    console.go_to({Samples[i].value_column, 6});
    console.write(text);
  }
}

pc::ScanCode ColourEditor::ReadColourKey() {
  pc::Console& console = console_;
  for (;;) {
    // Only extended keys count: the semicolon's code is F1's scan code.
    if (console.read_key() != 0 || !console.key_pressed()) continue;
    // The second byte is taken even when the key is not wanted; left in the queue, it would be
    // read as a key of its own on the next round.
    const pc::ScanCode scan{console.read_key()};
    switch (scan) {
      case pc::ScanCode::f1:
      case pc::ScanCode::f2:
      case pc::ScanCode::f3:
      case pc::ScanCode::f4:
      case pc::ScanCode::f10:
        return scan;
      default:
        break;
    }
  }
}

bool ColourEditor::AskSave() {
  pc::Console& console = console_;
  for (;;) {
    // Keys other than Y and N, Enter and Esc included, just ask again, so there is no default
    // answer.
    const std::uint8_t key = console.read_key();
    if (key == 0 && console.key_pressed()) {
      console.read_key();  // an extended key's scan code is no answer
      continue;
    }
    if (key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n') return false;
  }
}

void ColourEditor::EditColours() {
  pc::Console& console = console_;
  // Kept as a copy because SetAttrs replaces the current attributes, and the recolouring at the
  // end needs both sets.
  const ScreenAttrs old_attrs = screen_.Attrs();
  screen_.CursorHide();
  popup_.PopupOpen(PopupWindow::FullPage, PopupWindow::FullPage, "", screen_.LoAttr());
  console.window(pc::screen_top_left, pc::screen_bottom_right);
  console.clear_window();
  screen_.WriteAtAttr({.row = 1, .column = 12},
                      "C H A N G E   P R O G R A M    A T T R I B U T E S", screen_.HiAttr(),
                      false);

  // The low four bits hold the foreground and the high four the background: 0x1E splits into
  // foreground 14 and background 1.
  Working colours{screen_.LoAttr() & 0x0F, screen_.LoAttr() >> 4, screen_.HiAttr() & 0x0F,
                  screen_.HiAttr() >> 4};
  for (;;) {
    DrawSamples(colours);
    const pc::ScanCode key = ReadColourKey();
    if (key == pc::ScanCode::f10) break;
    if (key == pc::ScanCode::f1) colours.lo_foreground = (colours.lo_foreground + 1) % 16;
    // Backgrounds wrap after 7, not 15, because the top bit of an attribute byte is the blink bit.
    if (key == pc::ScanCode::f2) colours.lo_background = (colours.lo_background + 1) % 8;
    if (key == pc::ScanCode::f3) colours.hi_foreground = (colours.hi_foreground + 1) % 16;
    if (key == pc::ScanCode::f4) colours.hi_background = (colours.hi_background + 1) % 8;
  }

  console.window(pc::screen_top_left, pc::screen_bottom_right);
  console.clear_window();
  screen_.WriteAt({.row = 13, .column = 20}, "Save these changes Y/N ", false);
  if (AskSave()) {
    // The inverse pair swaps the two colours, and the mask clears the blink bit. Foreground 15 on
    // background 1 gives hi 0x1F; swapped it is 0xF1, stored as 0x71, so the bright colour turns
    // into background 7.
    screen_.SetAttrs({
        .lo = static_cast<std::uint8_t>(colours.lo_foreground + 16 * colours.lo_background),
        .hi =
            static_cast<std::uint8_t>((colours.hi_foreground + 16 * colours.hi_background) & 0x7F),
        .lo_inverse =
            static_cast<std::uint8_t>((colours.lo_background + 16 * colours.lo_foreground) & 0x7F),
        .hi_inverse =
            static_cast<std::uint8_t>((colours.hi_background + 16 * colours.hi_foreground) & 0x7F),
    });
    console.set_text_attr(screen_.LoAttr());
  }
  // Closing comes first so that the recolouring works on the page as the pop-up leaves it. After a
  // no, old and new attributes are equal and the pass changes nothing.
  popup_.PopupClose();
  RecolourPage(screen_.Screen(), old_attrs, screen_.Attrs());
  screen_.CursorNormal();
}

}  // namespace kestra
