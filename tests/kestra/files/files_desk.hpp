#pragma once
// A fake machine for the file commands: no display but one that lets a test press
// keys whenever the program waits for one, a virtual clock, and a temporary
// directory mapped as drive D and made current (its folder "floppy" is drive A).

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/clock/clock.hpp"
#include "pc/display/display.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/machine/machine.hpp"
#include "pc/video/text_dump.hpp"
#include "tests/support/temp_dir.hpp"

namespace testing_support {

// Presses the next scripted key each time the program waits with none queued,
// after letting the test look at the screen; a program that waits for a key the
// script does not hold fails the test instead of hanging it.
class KeyScriptDisplay final : public pc::Display {
 public:
  using Look = std::function<void(const pc::Video&)>;
  void present(const pc::Video& video) override { video_ = &video; }
  void pump(pc::Keyboard& keyboard) override {
    if (keyboard.size() != 0) return;
    if (look && video_ != nullptr) look(*video_);
    if (keys.empty()) {
      // Pauses idle too, but not for this long: about 18 virtual minutes.
      if (++idle_without_keys_ > 20000) {
        throw std::runtime_error("the program waits for a key the test never gives");
      }
      return;
    }
    keyboard.push(keys.front());
    keys.pop_front();
  }
  void wait(int, pc::Waker&) override {}

  std::deque<std::uint16_t> keys;
  Look look;

 private:
  const pc::Video* video_ = nullptr;
  long idle_without_keys_ = 0;
};

inline std::vector<std::uint16_t> Typed(std::string_view text) {
  std::vector<std::uint16_t> words;
  for (const char c : text) words.push_back(pc::keystroke_for_char(static_cast<std::uint8_t>(c)));
  return words;
}

class FilesDesk : public ::testing::Test {
 protected:
  // com2: the line COM2 opens on (a device path, say); COM1, 3 and 4 stay unmapped.
  explicit FilesDesk(std::string com2 = {}) : com2_address(std::move(com2)) {
    static_cast<void>(machine.files.set_current_drive('D'));
    screen.ScreenInit();
    machine.console.window(pc::screen_top_left, pc::screen_bottom_right);
  }
  static pc::MachineOptions Options(const testing_support::TempDir& disk, const std::string& com2) {
    pc::MachineOptions options;
    options.drives = {{'A', disk / "floppy"}, {'D', disk.path()}};
    options.com_addresses[1] = com2;
    return options;
  }

  void Keys(std::initializer_list<std::uint16_t> words) {
    for (const auto word : words) display->keys.push_back(word);
  }
  void Keys(const std::vector<std::uint16_t>& words) {
    for (const auto word : words) display->keys.push_back(word);
  }
  void Line(std::string_view text) {
    Keys(Typed(text));
    Keys({pc::key::enter});
  }

  std::string Row(int row) const { return pc::row_text(machine.video, row); }
  std::string TextAt(int row, int column, int count) const {
    return pc::text_at(machine.video, row, column, count);
  }
  std::uint8_t AttrAt(int row, int column) const { return pc::attr_at(machine.video, row, column); }

  testing_support::TempDir disk;
  std::string com2_address;
  pc::VirtualClock clock;
  KeyScriptDisplay* display = new KeyScriptDisplay;
  pc::Machine machine{Options(disk, com2_address), clock, std::unique_ptr<pc::Display>(display)};
  kestra::ScreenKit screen{machine.video, machine.console};
  int ports_closed = 0;
  kestra::PopupWindow popup{machine.console, machine.heap, screen, [this] { ++ports_closed; }};
  kestra::DialogKit kit{machine.console, screen, popup};
};

inline constexpr std::uint16_t CtrlA = 0x1E01;

// The cells in which two pages differ, "row,col" each; empty when they are the same.
inline std::string DifferingCells(const std::string& before, const std::string& after) {
  std::string changes;
  for (std::size_t cell = 0; cell * 2 + 1 < before.size() && cell * 2 + 1 < after.size(); ++cell) {
    if (before.compare(cell * 2, 2, after, cell * 2, 2) == 0) continue;
    changes += std::to_string(cell / 80 + 1) + "," + std::to_string(cell % 80 + 1) + " ";
    if (changes.size() > 60) return changes + "...";
  }
  return changes;
}

inline std::string PaddedRow(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

}  // namespace testing_support
