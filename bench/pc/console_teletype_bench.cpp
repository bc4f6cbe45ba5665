// 1 MB of received-looking text through the console into the receive window
// (rows 1 to 18): lines of varying length, CR LF, tabs turned into blanks by the
// caller, a bell now and then.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "pc/clock/clock.hpp"
#include "pc/console/console.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"

namespace {

std::string received_text(std::size_t size_bytes) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> length(0, 120);
  std::uniform_int_distribution<int> printable(0x20, 0x7E);
  std::string text;
  text.reserve(size_bytes + 130);
  while (text.size() < size_bytes) {
    const int n = length(random);
    for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(printable(random)));
    if (n % 17 == 0) text.push_back('\a');
    text += "\r\n";
  }
  text.resize(size_bytes);
  return text;
}

// A console whose window is the terminal's receive window, rows 1 to 18.
struct ReceiveWindow {
  ReceiveWindow() { console.window({1, 1}, {18, 80}); }
  pc::VirtualClock clock;
  pc::Video video;
  pc::Keyboard keyboard;
  pc::Console console{video, keyboard, clock};
};

void teletype_into_receive_window(benchmark::State& state) {
  ReceiveWindow window;
  pc::Console& console = window.console;
  const pc::Video& video = window.video;
  const std::string text = received_text(1 << 20);
  for (auto _ : state) {
    console.write(text);
    benchmark::DoNotOptimize(video.text_page().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(teletype_into_receive_window)->Unit(benchmark::kMillisecond);

// The converse loop writes one received byte at a time.
void teletype_byte_by_byte(benchmark::State& state) {
  ReceiveWindow window;
  pc::Console& console = window.console;
  const pc::Video& video = window.video;
  const std::string text = received_text(1 << 20);
  for (auto _ : state) {
    for (const char ch : text) console.write(static_cast<std::uint8_t>(ch));
    benchmark::DoNotOptimize(video.text_page().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(teletype_byte_by_byte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
