#pragma once
// A started kestra with pix mode wired to it, on a scripted TNC, with a
// temporary directory as drive D (current). The operator's part is a script of
// screen texts and the keys pressed once each appears, played whenever the
// program waits for a key.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/pix_mode.hpp"
#include "tests/kestra/app/station_fixture.hpp"
#include "tests/support/fake_serial_line.hpp"
#include "tests/support/temp_dir.hpp"

namespace testing_support {

inline std::vector<std::uint16_t> Keystrokes(std::string_view text) {
  std::vector<std::uint16_t> words;
  for (const char c : text) words.push_back(pc::keystroke_for_char(static_cast<std::uint8_t>(c)));
  return words;
}

class PixTest : public ::testing::Test {
 protected:
  struct Step {
    std::string shown;  // pressed once the text page shows this ("" at once)
    std::vector<std::uint16_t> keys;
    std::function<bool()> ready;  // or once this holds
  };

  PixTest()
      : station(
            Options(disk), {9, 5, 0, 0},
            std::make_unique<SnoopDisplay>([this](const pc::Video& video, pc::Keyboard& keyboard) {
              Play(video, keyboard);
            })) {
    static_cast<void>(station.machine.files.set_current_drive('D'));
    station.Start();
    pix.OpenPixScreen();
  }
  static pc::MachineOptions Options(const testing_support::TempDir& dir) {
    pc::MachineOptions options;
    options.adapter = pc::Adapter::cga;
    options.drives = {{'D', dir.path()}};
    return options;
  }

  // The operator presses keys when the screen shows a text.
  void When(std::string shown, std::vector<std::uint16_t> keys) {
    script.push_back({std::move(shown), std::move(keys), {}});
  }
  void WhenReady(std::function<bool()> ready, std::vector<std::uint16_t> keys) {
    script.push_back({"", std::move(keys), std::move(ready)});
  }
  bool Seen(std::string_view text) const {
    for (const std::string& page : seen_pages) {
      if (page.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // One key, carried out as pix mode's key command.
  void Press(std::uint16_t word) {
    station.machine.keyboard.push(word);
    pix.PixKeyCommand();
  }
  // Bytes from the TNC, taken by pix mode's loop.
  void Feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t chunk = std::min<std::size_t>(bytes.size(), 4000);
      line->receive(bytes.substr(0, chunk));
      bytes.remove_prefix(chunk);
      while (station.probe.Com().CharAvailable()) pix.PixPass();
    }
  }
  std::string PageText() const { return pc::text_dump(station.machine.video); }
  std::vector<std::uint8_t> Page() const {
    const auto page = station.machine.video.cga_page();
    return {page.begin(), page.end()};
  }
  std::vector<std::uint8_t> Buffer() {
    const auto buffer = graphics.PixBuffer();
    return {buffer.begin(), buffer.end()};
  }
  void FillBuffer(std::uint8_t value) {
    for (auto& b : graphics.PixBuffer()) b = value;
  }

  testing_support::TempDir disk;
  Station station;
  testing_support::LineRecord* line = station.line;
  std::deque<Step> script;
  std::vector<std::string> seen_pages;   // the text page at each wait for a key
  std::vector<std::uint8_t> seen_modes;  // the video mode at each wait

  testing_support::KestraProbe& program = station.probe;
  // The program's own pix mode, as Ctrl-A runs it.
  kestra::PixGraphics& graphics = program.PixScreen();
  kestra::PixMode& pix = program.PixModeLoop();

 private:
  void Play(const pc::Video& video, pc::Keyboard& keyboard) {
    if (keyboard.size() != 0) return;
    const std::string page = video.is_text_mode() ? pc::text_dump(video) : std::string();
    if (seen_pages.empty() || seen_pages.back() != page) seen_pages.push_back(page);
    if (seen_modes.empty() || seen_modes.back() != video.mode()) seen_modes.push_back(video.mode());
    if (script.empty()) return;
    const Step& step = script.front();
    if (!step.shown.empty() && page.find(step.shown) == std::string::npos) return;
    if (step.ready && !step.ready()) return;
    for (const auto word : script.front().keys) keyboard.push(word);
    script.pop_front();
  }
};

}  // namespace testing_support
