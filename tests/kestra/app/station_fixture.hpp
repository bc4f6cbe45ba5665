#pragma once
// A kestra started on a fake machine: no display, a virtual clock, a fake serial
// line as its TNC, and helpers to feed bytes and keys through the converse loop.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kestra/app/kestra.hpp"
#include "pc/clock/clock.hpp"
#include "pc/display/display.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/machine/machine.hpp"
#include "pc/video/text_dump.hpp"
#include "tests/support/fake_serial_line.hpp"
#include "tests/support/kestra_probe.hpp"

namespace testing_support {

inline pc::MachineOptions MakeOptions(pc::Adapter adapter) {
  pc::MachineOptions options;
  options.adapter = adapter;
  return options;
}

// A front-end for tests: whenever the program idles (waiting for a key, say), it
// lets the test look at the screen and press keys. It also ends a program that
// idles for ever (a read of a key that no test will press) with an exception, so
// such a fault fails the test instead of hanging it.
class SnoopDisplay final : public pc::Display {
 public:
  static constexpr long MaxIdleWaits = 20000;  // about 18 virtual minutes
  using Hook = std::function<void(const pc::Video&, pc::Keyboard&)>;
  explicit SnoopDisplay(Hook hook = {}) : hook_(std::move(hook)) {}
  void present(const pc::Video& video) override { video_ = &video; }
  void pump(pc::Keyboard& keyboard) override {
    if (++pumps_ > MaxIdleWaits) throw std::runtime_error("the program waits for ever");
    if (video_ != nullptr && hook_) hook_(*video_, keyboard);
  }
  void wait(int, pc::Waker&) override {}

 private:
  Hook hook_;
  const pc::Video* video_ = nullptr;
  long pumps_ = 0;
};

class Station {
 public:
  explicit Station(pc::Adapter adapter = pc::Adapter::ega, pc::TimeOfDay time = {9, 5, 0, 0})
      : Station(MakeOptions(adapter), time) {}
  Station(const pc::MachineOptions& options, pc::TimeOfDay time,
          std::unique_ptr<pc::Display> display = std::make_unique<SnoopDisplay>())
      : clock(time), machine(options, clock, std::move(display)), kestra(machine) {}
  explicit Station(SnoopDisplay::Hook hook)
      : Station(MakeOptions(pc::Adapter::ega), {9, 5, 0, 0},
                std::make_unique<SnoopDisplay>(std::move(hook))) {}

  void Start() {
    probe.StartUp(std::make_unique<testing_support::FakeSerialLine>(*line));
    probe.ConversePass();  // draws the clock
    Settle();
    line->written.clear();
  }

  // Runs converse passes until nothing is left to receive or to read.
  void Settle() {
    for (int pass = 0; pass < 100000; ++pass) {
      if (!probe.Com().CharAvailable() && !machine.console.key_pressed()) return;
      probe.ConversePass();
    }
  }

  void Receive(std::string_view bytes) {
    line->receive(bytes);
    Settle();
  }

  void PressKey(std::uint16_t word) { machine.keyboard.push(word); }
  void Type(std::string_view text) {
    for (const char c : text) PressKey(pc::keystroke_for_char(static_cast<std::uint8_t>(c)));
    Settle();
  }
  void Key(std::uint16_t word) {
    PressKey(word);
    Settle();
  }

  std::string Row(int row) const { return pc::row_text(machine.video, row); }
  std::string TextAt(int row, int column, int count) const {
    return pc::text_at(machine.video, row, column, count);
  }
  std::uint8_t AttrAt(int row, int column) const { return pc::attr_at(machine.video, row, column); }
  std::string Page() const {
    const auto page = machine.video.text_page();
    return {page.begin(), page.end()};
  }
  // The cursor as (row, column), both from 1.
  std::pair<int, int> Cursor() const {
    return {machine.video.cursor_row() + 1, machine.video.cursor_column() + 1};
  }
  const kestra::ReceivedLines& Lines() const { return probe.Received().Lines(); }

  // What the station's TNC line saw; declared first, so it outlives the line.
  testing_support::LineRecord line_record;
  testing_support::LineRecord* line = &line_record;
  pc::VirtualClock clock;
  pc::Machine machine;
  kestra::Kestra kestra;
  testing_support::KestraProbe probe{kestra};
};

// The cells in which two pages differ, "row,col: char/attr -> char/attr", for
// readable failures; empty when they are the same.
inline std::string ChangedCells(const std::string& before, const std::string& after) {
  std::string changes;
  int shown = 0;
  for (std::size_t cell = 0; cell * 2 + 1 < before.size() && cell * 2 + 1 < after.size(); ++cell) {
    const std::size_t at = cell * 2;
    if (before[at] == after[at] && before[at + 1] == after[at + 1]) continue;
    if (++shown > 8) {
      changes += "...";
      break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%zu,%zu: %02X/%02X -> %02X/%02X; ", cell / 80 + 1,
                  cell % 80 + 1, static_cast<unsigned char>(before[at]),
                  static_cast<unsigned char>(before[at + 1]), static_cast<unsigned char>(after[at]),
                  static_cast<unsigned char>(after[at + 1]));
    changes += text;
  }
  return changes;
}

inline std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

// The typing position's marker.
inline constexpr char Block = '\xDB';

// A station that has gone through its start-up before each test.
class StartedStation : public ::testing::Test {
 protected:
  void SetUp() override { station.Start(); }
  Station station;
};

}  // namespace testing_support
