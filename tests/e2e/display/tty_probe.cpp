// Shows a known page on the terminal and appends every keystroke word it gets
// to the file named by argv[1], one "XXXX" hex line each; "q" ends it. With
// --exit-at-once it takes the terminal and leaves at once, as a program that
// fails early does.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "pc/clock/waker.hpp"
#include "pc/display/tty/display.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"

namespace {

void write_at(pc::Video& video, int row, int column, const char* text, std::uint8_t attr) {
  for (int i = 0; text[i] != 0; ++i) {
    video.text_page()[pc::text_cell_offset(row, column + i)] = static_cast<std::uint8_t>(text[i]);
    video.text_page()[pc::text_cell_offset(row, column + i) + 1] = attr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::string_view(argv[1]) == "--exit-at-once") {
    const pc::TtyDisplay display(0, 1);
    return 0;
  }
  std::ofstream log(argv[1], std::ios::app);
  pc::Video video;
  write_at(video, 0, 0, "HELLO", 0x1E);
  write_at(video, 1, 0, "\xC9\xCD\xBB", 0x07);  // box corner, line, corner
  write_at(video, 2, 10, "R", 0x04);
  video.set_cursor({5, 5});
  pc::TtyDisplay display(0, 1);
  pc::Keyboard keyboard;
  pc::Waker waker;
  display.present(video);
  log << "ready" << std::endl;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!display.closed() && std::chrono::steady_clock::now() < deadline) {
    display.wait(50, waker);
    display.pump(keyboard);
    while (const auto word = keyboard.take()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", *word);
      log << hex << std::endl;
      if (*word == 0x1071) {
        log << "done" << std::endl;
        return 0;
      }
    }
    display.present(video);
  }
  return 1;
}
