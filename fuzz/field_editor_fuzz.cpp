// The field editor on keys from the input, in a field anywhere on a row. Input:
// the options byte, the field's length and first column, the length of a start
// text and that text, then keys as pairs (character, scan code); Enter follows
// the last of them.
//
// Checks: the text never longer than the field, nor than the row has cells left;
// typed characters printable and as the options allow (upper case, digits, Y or
// N, no backslash); nothing on the screen changes outside the field's cells; at
// the end the field shows the text, blanks after it, in the colour it found.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kestra/screen/field_editor.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/clock/clock.hpp"
#include "pc/display/display.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/machine/machine.hpp"
#include "pc/video/text_dump.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "field_editor: %s (%zu)\n", what, detail);
  std::abort();
}

// Presses the input's keys one at a time whenever the editor waits, then Enter.
class KeyDisplay final : public pc::Display {
 public:
  void present(const pc::Video&) override {}
  void pump(pc::Keyboard& keyboard) override {
    if (keyboard.size() != 0) return;
    if (keys.empty()) {
      keyboard.push(pc::key::enter);
      return;
    }
    keyboard.push(keys.front());
    keys.pop_front();
  }
  void wait(int, pc::Waker&) override {}
  std::deque<std::uint16_t> keys;
};

struct Desk {
  Desk() { screen.ScreenInit(); }
  pc::VirtualClock clock;
  KeyDisplay* display = new KeyDisplay;
  pc::Machine machine{pc::MachineOptions{}, clock, std::unique_ptr<pc::Display>(display)};
  kestra::ScreenKit screen{machine.video, machine.console};
  kestra::FieldEditor editor{machine.console, machine, screen};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static Desk desk;
  kestra::FieldOptions options;
  options.bits = data[0];
  const int max_len = data[1];
  const int first = 1 + data[2] % 80;
  const std::size_t start_length = std::min<std::size_t>(data[3], size - 4);
  std::string text(reinterpret_cast<const char*>(data + 4), start_length);
  desk.display->keys.clear();
  for (std::size_t i = 4 + start_length; i + 1 < size; i += 2) {
    desk.display->keys.push_back(static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8)));
  }
  desk.machine.keyboard.clear();

  // A page to lose: every cell its own character and colour.
  const auto page = desk.machine.video.text_page();
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 11 + 3);
  const std::vector<std::uint8_t> before(page.begin(), page.end());
  constexpr int row = 12;
  desk.screen.CursorTo({.row = row, .column = first});
  const std::string start_text = text;
  desk.editor.EditField(max_len, text, options);

  const int width =
      std::clamp(max_len, 1, std::min(kestra::FieldEditor::MaxFieldLength, 80 - first + 1));
  if (static_cast<int>(text.size()) > width) fail("text longer than the field", text.size());
  const bool typed_only = start_text.empty();
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (!typed_only) break;
    if (b < 32 || b > 127) fail("unprintable character typed", b);
    if (options.Has(kestra::FieldOptions::UpperCase) && b >= 'a' && b <= 'z') fail("lower case", b);
    if (options.Has(kestra::FieldOptions::NoBackslash) && b == '\\') fail("backslash", b);
    if (options.Has(kestra::FieldOptions::YesNo) && b != 'Y' && b != 'N') fail("not Y or N", b);
    if (options.Has(kestra::FieldOptions::Numeric) &&
        !((b >= '0' && b <= '9') || b == '.' || b == '-'))
      fail("not a number's character", b);
  }
  // Only the field's cells may differ.
  const std::size_t field_start = ((row - 1) * 80 + (first - 1)) * 2;
  const std::size_t field_end = field_start + static_cast<std::size_t>(width) * 2;
  for (std::size_t i = 0; i < page.size() && i < 80 * 25 * 2; ++i) {
    if (i >= field_start && i < field_end) continue;
    if (page[i] != before[i]) fail("screen changed outside the field", i);
  }
  const std::uint8_t entry_attr = before[field_start + 1];
  for (int k = 0; k < width; ++k) {
    const std::size_t cell = field_start + static_cast<std::size_t>(k) * 2;
    const char shown = k < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(k)] : ' ';
    if (page[cell] != static_cast<std::uint8_t>(shown))
      fail("field shows other text", static_cast<std::size_t>(k));
    if (page[cell + 1] != entry_attr)
      fail("field left in another colour", static_cast<std::size_t>(k));
  }
  return 0;
}
