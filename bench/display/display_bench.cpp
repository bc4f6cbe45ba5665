// Bytes the terminal front-end writes and the time to draw a window frame.
#include <benchmark/benchmark.h>

#include "pc/display/psf_font.hpp"
#include "pc/display/screen_image.hpp"
#include "pc/display/tty/graphics.hpp"
#include "pc/display/tty/text_renderer.hpp"

namespace {

// A busy page: every cell a different character and attribute.
pc::Video busy_page() {
  pc::Video video;
  for (int i = 0; i < pc::text_rows * pc::text_columns; ++i) {
    // A cell is two bytes, character first and attribute second. The cast wraps at 256, and since
    // 7 is odd, any 256 cells in a row hold 256 different characters. The attribute changes every
    // fifth cell: cell 5 gets character 35 and attribute 1.
    video.text_page()[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>(i * 7);
    video.text_page()[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::uint8_t>(i / 5);
  }
  return video;
}

void TtyFullRedraw(benchmark::State& state) {
  const pc::Video video = busy_page();
  pc::TtyTextRenderer renderer({state.range(0) != 0, false});
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Called before every render so that each pass measures a complete redraw; rendering the same
    // page again without it is the case TtyUnchangedPage measures.
    renderer.invalidate();
    bytes = renderer.render(video).size();
    benchmark::DoNotOptimize(bytes);
  }
  // The size of the last frame, not a sum over the iterations.
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(TtyFullRedraw)->Arg(0)->Arg(1)->ArgName("truecolor");

void TtyOneCellChange(benchmark::State& state) {
  pc::Video video = busy_page();
  pc::TtyTextRenderer renderer({state.range(0) != 0, false});
  // The first frame is drawn outside the timed loop, so the loop sees only the cost of the single
  // changed cell.
  renderer.render(video);
  std::size_t bytes = 0;
  std::uint8_t n = 0;
  for (auto _ : state) {
    // The counter wraps from 255 to 0, so this cell differs from one pass to the next however long
    // the loop runs.
    video.text_page()[pc::text_cell_offset(12, 40)] = ++n;
    bytes = renderer.render(video).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(TtyOneCellChange)->Arg(0)->Arg(1)->ArgName("truecolor");

void TtyUnchangedPage(benchmark::State& state) {
  const pc::Video video = busy_page();
  pc::TtyTextRenderer renderer({});
  renderer.render(video);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = renderer.render(video).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(TtyUnchangedPage);

void WindowTextFrame(benchmark::State& state) {
  const auto font = pc::PsfFont::load(pc::PsfFont::default_path);
  if (!font) {
    // Without a font there is nothing to draw with: the run is reported as an error and left
    // before the loop, which dereferences the result.
    state.SkipWithError(font.error().c_str());
    return;
  }
  const pc::Video video = busy_page();
  for (auto _ : state) benchmark::DoNotOptimize(pc::render_screen(video, *font, true));
}
BENCHMARK(WindowTextFrame)->Unit(benchmark::kMillisecond);

// What an unchanged screen costs the window each present: its signature.
void WindowUnchangedCheck(benchmark::State& state) {
  const pc::Video video = busy_page();
  // Taken once before timing, so each pass pays for one new signature and one comparison.
  const auto shown = pc::screen_signature(video, true);
  for (auto _ : state) benchmark::DoNotOptimize(pc::screen_signature(video, true) == shown);
}
BENCHMARK(WindowUnchangedCheck);

void GraphicsPageOnTerminal(benchmark::State& state) {
  pc::Video video;
  video.set_mode(pc::video_mode::ega640);
  for (std::size_t i = 0; i < video.ega_page().size(); ++i) {
    // 37 is odd, so 256 bytes in a row are all different and the encoders meet no runs of equal
    // bytes.
    video.ega_page()[i] = static_cast<std::uint8_t>(i * 37);
  }
  // Rendered once before the loop: the times cover the encoding alone, not the conversion of the
  // page to an image.
  const pc::RgbImage image = pc::render_graphics_page(video);
  pc::TtyTextRenderer colours({});
  std::size_t bytes = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        bytes = pc::braille_page(image, colours).size();
        break;
      case 1:
        // The size a terminal with 8 x 16 cells gets (sixel_page_size).
        bytes = pc::sixel_image(image, 512, 384).size();
        break;
      default:
        bytes = pc::kitty_image(image).size();
        break;
    }
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(GraphicsPageOnTerminal)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("braille_sixel_kitty")
    ->Unit(benchmark::kMillisecond);

}  // namespace
