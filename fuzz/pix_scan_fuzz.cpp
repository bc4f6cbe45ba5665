// Pix mode's graphics scan on the bytes the TNC sends. The first byte picks the
// depth (bit 0) and the scan count (the rest, modulo 10); then byte 0xFE starts
// an action (its next byte says which): a new scan count in mid-scan, a new scan
// from the top, a snapshot (two at most), or a run of one byte over many lines, so the scan
// wraps past the last line. Every other byte is scanned.
//
// Checks on every byte: the position names a byte of the 16384-byte page (the
// page lies inside the adapter's larger memory, where ASan would not see a stray
// write) and the byte lands there; the picture buffer (an exact-size heap block)
// takes only the colour and palette numbers, from the two bytes after a wrap.
// After the input: the page is what a plain model of those stores says, and a
// snapshot copies the page whole.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kestra/pix/graphics_scan.hpp"
#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/pix_state.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/pix_mode_start.hpp"
#include "pc/clock/clock.hpp"
#include "pc/machine/machine.hpp"
#include "picture/picture_layout.hpp"

namespace {

constexpr std::uint8_t action_byte = 0xFE;

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "pix_scan: %s (%zu)\n", what, detail);
  std::abort();
}

// One machine for all inputs.
struct Desk {
  Desk() {
    screen.ScreenInit();
    if (!start.TakeBlocks(machine.heap)) fail("no room for the blocks", 0);
  }
  pc::VirtualClock clock;
  pc::Machine machine{pc::MachineOptions{}, clock, nullptr};
  kestra::ScreenKit screen{machine.video, machine.console};
  kestra::PixModeStart start;
  kestra::PixGraphics graphics{machine.video, screen, start};
};

class Checked {
 public:
  Checked(Desk& desk, kestra::GraphicsScan::Depth depth, std::uint8_t scan_count)
      : desk_(desk), scan_(desk.graphics, state_), page_(desk.graphics.Page()) {
    state_.ScanCount = scan_count;
    static const auto pattern = [] {
      std::array<std::uint8_t, picture::picture_bytes> bytes{};
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
      return bytes;
    }();
    std::memcpy(desk_.graphics.PixBuffer().data(), pattern.data(), pattern.size());
    buffer_model_ = pattern;
    Start(depth);
  }

  void Start(kestra::GraphicsScan::Depth depth) {
    scan_.StartScan(depth);
    page_model_.fill(0);
    const auto page = desk_.graphics.Page();
    if (std::memcmp(page.data(), page_model_.data(), page.size()) != 0)
      fail("a new scan on an uncleared page", 0);
  }
  void SetScanCount(std::uint8_t count) { state_.ScanCount = count; }

  // The harness's own checks of every byte go without the fuzzer's comparison
  // hooks, which cost most of a run; the code under test keeps them.
  __attribute__((no_sanitize("coverage"))) void Scan(std::uint8_t b) {
    const kestra::ScanPosition& p = state_.ScanPosition;
    if (p.column > kestra::ScanPosition::LastColumn) fail("column", p.column);
    if (p.line_pair >= kestra::ScanPosition::LinePairs) fail("line pair", p.line_pair);
    if (p.bank > 1) fail("bank", p.bank);
    const std::size_t at = p.Offset();
    if (at >= picture::picture_bytes) fail("position past the page", at);
    const bool numbers = p.wrap_flag && p.column <= 1;
    const std::size_t number_at = p.column == 0 ? picture::colour_byte : picture::palette_byte;
    const bool clears_wrap = p.wrap_flag && p.column == 1;

    scan_.ScanByte(b);
    page_model_[at] = b;
    if (numbers) buffer_model_[number_at] = b;
    if (page_[at] != b) fail("byte not where the position said", at);
    if (clears_wrap && p.wrap_flag) fail("wrap flag kept after the numbers", at);
    if (numbers && desk_.graphics.PixBuffer()[number_at] != b) fail("number not taken", number_at);
  }

  void Snapshot() {
    scan_.Snapshot();
    const auto page = desk_.graphics.Page();
    const auto buffer = desk_.graphics.PixBuffer();
    if (!std::equal(page.begin(), page.end(), buffer.begin())) fail("snapshot not the page", 0);
    std::copy(buffer.begin(), buffer.end(), buffer_model_.begin());
  }

  void Finish() const {
    const auto page = desk_.graphics.Page();
    if (std::memcmp(page.data(), page_model_.data(), page.size()) != 0) {
      const auto at = std::mismatch(page.begin(), page.end(), page_model_.begin()).first;
      fail("page byte not from the scan", static_cast<std::size_t>(at - page.begin()));
    }
    const auto buffer = desk_.graphics.PixBuffer();
    if (std::memcmp(buffer.data(), buffer_model_.data(), buffer.size()) != 0) {
      const auto at = std::mismatch(buffer.begin(), buffer.end(), buffer_model_.begin()).first;
      fail("buffer byte changed", static_cast<std::size_t>(at - buffer.begin()));
    }
  }

 private:
  Desk& desk_;
  kestra::PixState state_;
  kestra::GraphicsScan scan_;
  picture::PictureSpan page_;
  std::array<std::uint8_t, picture::picture_bytes> page_model_{};
  std::array<std::uint8_t, picture::picture_bytes> buffer_model_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static Desk desk;
  const auto depth_of = [](std::uint8_t bit) {
    return bit ? kestra::GraphicsScan::Depth::four_colour : kestra::GraphicsScan::Depth::two_colour;
  };
  Checked scan(desk, depth_of(data[0] & 1),
               static_cast<std::uint8_t>((data[0] >> 1) % (kestra::PixState::ScanCountLimit + 1)));
  // Runs share a budget of one picture and a line at scan count 0 (a run alone
  // can wrap the scan past the last line), and there are at most two snapshots
  // (each a copy byte by byte), so one input stays fast.
  std::size_t run_budget = (picture::picture_lines + 1) * picture::line_bytes;
  int snapshots = 2;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] != action_byte || i + 1 == size) {
      scan.Scan(data[i]);
      continue;
    }
    const std::uint8_t action = data[++i];
    const std::uint8_t arg = action >> 2;
    switch (action & 3) {
      case 0:
        scan.SetScanCount(static_cast<std::uint8_t>(arg % (kestra::PixState::ScanCountLimit + 1)));
        break;
      case 1:
        scan.Start(depth_of(arg & 1));
        break;
      case 2:
        if (snapshots-- > 0) scan.Snapshot();
        break;
      default: {
        // The next byte, over 1 + arg lines of 80.
        if (i + 1 == size) break;
        const std::uint8_t b = data[++i];
        const std::size_t count =
            std::min(run_budget, (std::size_t{arg} + 1) * picture::line_bytes);
        for (std::size_t n = 0; n < count; ++n) scan.Scan(b);
        run_budget -= count;
        break;
      }
    }
  }
  scan.Finish();
  return 0;
}
