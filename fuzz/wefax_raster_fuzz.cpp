// The WEFAX painter's raster on either page: scan bytes and keys from the input,
// among them long runs of bytes so the picture wraps past the last screen line
// (at one scan a line on EGA, up to two on CGA).
//
// The page is a heap block of exactly the graphics page's size, so ASan sees a
// write that leaves it. Checks after every step: the next position inside the
// page (column under 80, screen line under the geometry's lines), scans per line
// between 1 and 7, and a received byte changing at most the one byte it paints.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/keyboard/keyboard.hpp"
#include "skyvane/raster_geometry.hpp"
#include "skyvane/wefax_raster.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "wefax_raster: %s (%zu)\n", what, detail);
  std::abort();
}

// The keys the painter acts on, and some it must ignore.
using pc::ScanCode;
constexpr std::uint16_t keys[] = {pc::keystroke_word(ScanCode::digit_1, '1'),
                                  pc::keystroke_word(ScanCode::digit_2, '2'),
                                  pc::keystroke_word(ScanCode::digit_3, '3'),
                                  pc::keystroke_word(ScanCode::digit_4, '4'),
                                  pc::keystroke_word(ScanCode::digit_5, '5'),
                                  pc::keystroke_word(ScanCode::digit_6, '6'),
                                  pc::keystroke_word(ScanCode::digit_7, '7'),
                                  pc::key::home,
                                  pc::key::left,
                                  pc::key::right,
                                  pc::key::f1,
                                  pc::key::f2,
                                  pc::key::esc,
                                  pc::key::up};

class Checked {
 public:
  Checked(const skyvane::RasterGeometry& geometry, std::size_t page_bytes)
      : geometry_(geometry), page_(page_bytes), raster_(geometry, page_) {}

  void receive(std::uint8_t byte) {
    raster_.Receive(byte);
    check();
  }
  void key(std::uint16_t word) {
    raster_.Key(word);
    check();
  }
  void receive_run(std::uint8_t byte, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) raster_.Receive(byte);
    check();
  }
  // Counts the bytes that differ from a copy taken before one Receive.
  void receive_compared(std::uint8_t byte) {
    const std::vector<std::uint8_t> before = page_;
    raster_.Receive(byte);
    std::size_t changed = 0;
    // Block by block with memcmp: a byte loop would dominate the run time.
    constexpr std::size_t block = 80;
    for (std::size_t start = 0; start < page_.size(); start += block) {
      const std::size_t n = std::min(block, page_.size() - start);
      if (std::memcmp(page_.data() + start, before.data() + start, n) == 0) continue;
      for (std::size_t i = start; i < start + n; ++i) {
        if (page_[i] == before[i]) continue;
        ++changed;
        if (page_[i] != byte) fail("painted a byte that was not received", i);
      }
    }
    if (changed > 1) fail("one received byte changed several", changed);
    check();
  }

 private:
  void check() const {
    if (raster_.Column() >= skyvane::RasterGeometry::BytesPerLine) {
      fail("column past the line", raster_.Column());
    }
    if (raster_.ScreenLine() >= geometry_.lines) fail("line past the page", raster_.ScreenLine());
    if (raster_.ScansPerLine() < 1 || raster_.ScansPerLine() > 7) {
      fail("scans per line out of range", raster_.ScansPerLine());
    }
    const std::size_t next = geometry_.Offset(raster_.ScreenLine(), raster_.Column());
    if (next >= page_.size()) fail("next position outside the page", next);
  }

  skyvane::RasterGeometry geometry_;
  std::vector<std::uint8_t> page_;
  skyvane::WefaxRaster raster_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool ega = in.ConsumeBool();
  const auto geometry =
      skyvane::RasterGeometry::For(ega ? skyvane::PainterKind::ega : skyvane::PainterKind::cga);
  Checked raster(geometry, ega ? pc::ega_page_bytes : pc::cga_page_bytes);
  // Runs share a budget of one CGA picture at two scans a line or one EGA picture
  // at one scan a line, and some over: one input stays fast (the received bytes are
  // most of its time) and the painter can still wrap to the top once a key has
  // made the lines few scans high.
  std::size_t run_budget = 40'000;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
      case 1:
        raster.key(keys[in.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)]);
        break;
      case 2:
        raster.key(in.ConsumeIntegral<std::uint16_t>());
        break;
      case 3: {
        // Mostly a few scans; now and then the whole budget at once.
        const std::size_t most = in.ConsumeIntegralInRange(0, 7) == 0 ? 40'000 : 2'000;
        const auto byte = in.ConsumeIntegral<std::uint8_t>();
        const std::size_t count =
            std::min(run_budget, in.ConsumeIntegralInRange<std::size_t>(1, most));
        raster.receive_run(byte, count);
        run_budget -= count;
        break;
      }
      case 4:
        raster.receive_compared(in.ConsumeIntegral<std::uint8_t>());
        break;
      default:
        raster.receive(in.ConsumeIntegral<std::uint8_t>());
        break;
    }
  }
  return 0;
}
