// Bytes as the TNC sends them to kestra's receive window.
//
// Checks after every byte: CurrentLine and LastLine at most 255 characters, and
// LineIndex either the length of CurrentLine or 0 (a full line starting afresh);
// CurrentLine never holds the disconnect message (it ends the line the moment it
// is complete); a line handed to the picture receiver begins with its prefix; the
// cursor inside the receive window; nothing changed outside the window's rows of
// the text page, nor in the graphics memory behind it. The same bytes taken in
// runs, as the converse loop takes them, leave the same screen, lines and
// hand-overs as one byte at a time.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestra/terminal/received_text.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "pc/clock/clock.hpp"
#include "pc/console/console.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"
#include "tnc/tnc_commands.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "received_text: %s (%zu)\n", what, detail);
  std::abort();
}

class CheckingReceiver final : public kestra::AutoReceiver {
 public:
  void AutoReceive(std::string_view line) override {
    if (!line.starts_with(tnc::transfer::RequestMarker)) fail("request without prefix", 0);
    if (line.size() > kestra::ReceivedLines::LineCapacity) fail("request too long", line.size());
    lines.emplace_back(line);
  }
  std::vector<std::string> lines;
};

constexpr int window_top = kestra::SplitScreen::ReceiveTop;
constexpr int window_bottom = kestra::SplitScreen::ReceiveBottom;

struct Station {
  Station() {
    video.set_mode(pc::video_mode::text80);
    // Something to lose outside the window: the split line and the typing area.
    auto page = video.text_page();
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 7 + 1);
    console.window({.row = window_top, .column = 1}, {.row = window_bottom, .column = 80});
    std::copy(video.cga_page().begin(), video.cga_page().end(), cga_before.begin());
    std::copy(video.ega_page().begin(), video.ega_page().end(), ega_before.begin());
  }

  void check_outside_window() const {
    const auto cga = video.cga_page();
    const std::size_t window_start = pc::text_cell_offset(window_top - 1, 0);
    const std::size_t window_end = pc::text_cell_offset(window_bottom, 0);
    for (std::size_t i = 0; i < cga.size(); ++i) {
      if (i >= window_start && i < window_end) continue;
      if (cga[i] != cga_before[i]) fail("byte changed outside the receive window", i);
    }
    if (!std::equal(ega_before.begin(), ega_before.end(), video.ega_page().begin())) {
      fail("EGA memory changed", 0);
    }
    const int row = video.cursor_row();
    if (row < window_top - 1 || row > window_bottom - 1) fail("cursor left the window", row);
  }

  pc::Video video{pc::Adapter::ega};
  pc::Keyboard keyboard;
  pc::VirtualClock clock;
  pc::Console console{video, keyboard, clock};
  CheckingReceiver receiver;
  kestra::ReceivedText text{console, receiver};
  std::array<std::uint8_t, pc::cga_page_bytes> cga_before{};
  std::array<std::uint8_t, pc::ega_page_bytes> ega_before{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto station = std::make_unique<Station>();
  const kestra::ReceivedLines& state = station->text.Lines();
  for (std::size_t i = 0; i < size; ++i) {
    station->text.ProcessReceivedByte(data[i]);
    if (state.CurrentLine.size() > kestra::ReceivedLines::LineCapacity) {
      fail("CurrentLine too long", state.CurrentLine.size());
    }
    if (state.LastLine.size() > kestra::ReceivedLines::LineCapacity) {
      fail("LastLine too long", state.LastLine.size());
    }
    if (state.LineIndex != state.CurrentLine.size() && state.LineIndex != 0) {
      fail("LineIndex neither the line's length nor 0", state.LineIndex);
    }
    if (state.CurrentLine.find(tnc::disconnected) != std::string::npos) {
      fail("disconnect message left in the line", i);
    }
  }
  station->check_outside_window();

  // In runs of 1 to 16 bytes, each stopping where a line goes to the receiver.
  const auto runs = std::make_unique<Station>();
  std::size_t at = 0;
  for (std::size_t n = 0; at < size; ++n) {
    const std::size_t length = std::min<std::size_t>(size - at, n * 7 % 16 + 1);
    at += runs->text.ProcessReceivedRun({data + at, length});
    if (runs->text.HandOffPending()) runs->text.HandOffLine();
  }
  const auto page = station->video.text_page();
  if (!std::equal(page.begin(), page.end(), runs->video.text_page().begin())) {
    fail("runs showed another screen", 0);
  }
  if (runs->video.cursor_row() != station->video.cursor_row() ||
      runs->video.cursor_column() != station->video.cursor_column()) {
    fail("runs left the cursor elsewhere", 0);
  }
  const kestra::ReceivedLines& run_state = runs->text.Lines();
  if (run_state.CurrentLine != state.CurrentLine || run_state.LastLine != state.LastLine ||
      run_state.LineIndex != state.LineIndex) {
    fail("runs assembled other lines", 0);
  }
  if (runs->receiver.lines != station->receiver.lines) fail("runs handed over other lines", 0);
  return 0;
}
