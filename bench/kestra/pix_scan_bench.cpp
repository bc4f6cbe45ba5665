// Figures of pix mode's graphics scan on the real clock:
//  1. bytes painted a second, end to end: a TNC stand-in writes WEFAX lines into a
//     pty as fast as the pty takes them, kestra's COM port reads the other side
//     with its flow control, and the scan paints every byte; compared with 9600
//     baud (960 bytes a second), with a check that the page came out byte-exact;
//  2. what a front-end spends on one painted frame of a scan in progress: the
//     terminal's graphics (braille, sixel, kitty) and the SDL window.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kestra/app/kestra.hpp"
#include "pc/clock/clock.hpp"
#include "pc/display/psf_font.hpp"
#include "pc/display/screen_image.hpp"
#include "pc/display/tty/graphics.hpp"
#include "pc/display/tty/text_renderer.hpp"
#include "pc/display/window/display.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/machine/machine.hpp"
#include "picture/picture_stream.hpp"
#include "tests/support/kestra_probe.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// 200 lines of 80 bytes, each line different.
std::string ChartLines() {
  std::string lines(picture::stream_image_bytes, '\0');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i] = static_cast<char>((i * 37 + i / 80 * 11) % 256);
  }
  return lines;
}

// Where the scan stands within the screen, in bytes from the top (scan count 0).
std::size_t LinearIndex(const kestra::ScanPosition& p) {
  return (static_cast<std::size_t>(p.line_pair) * 2 + p.bank) * 80 + p.column;
}

void ScanThroughPty() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("pty");
    return;
  }
  const std::string slave = ::ptsname(master);

  pc::RealClock clock;
  pc::MachineOptions options;
  options.adapter = pc::Adapter::cga;
  options.com_addresses[2] = slave;  // COM3
  pc::Machine machine(options, clock, nullptr);
  kestra::Kestra kestra(machine);
  testing_support::KestraProbe probe(kestra);
  probe.StartUp();
  if (!probe.Com().IsOpen()) {
    std::printf("scan: COM3 on %s did not open: %s\n", slave.c_str(),
                probe.Com().OpenError().c_str());
    ::close(master);
    return;
  }
  kestra::PixMode& pix = probe.PixModeLoop();
  pix.OpenPixScreen();
  machine.keyboard.push(pc::key::f1);
  pix.PixKeyCommand();

  const std::string lines = ChartLines();
  constexpr std::size_t screens = 120;
  const std::size_t total = screens * lines.size();
  std::atomic<bool> stop{false};
  std::thread tnc([&] {
    // Blocks whenever the pty is full: the COM port holds RTS low and stops reading.
    for (std::size_t sent = 0; sent < total && !stop;) {
      const std::size_t at = sent % lines.size();
      const std::size_t n = std::min<std::size_t>(lines.size() - at, 4096);
      const ssize_t written = ::write(master, lines.data() + at, n);
      if (written <= 0) break;
      sent += static_cast<std::size_t>(written);
    }
  });

  const auto start = SteadyClock::now();
  std::size_t painted = 0, last_index = 0, wraps = 0;
  while (painted < total && SecondsSince(start) < 60) {
    pix.PixPass();
    const std::size_t index = LinearIndex(pix.State().ScanPosition);
    if (index < last_index) ++wraps;
    last_index = index;
    painted = wraps * lines.size() + index;
  }
  const double seconds = SecondsSince(start);
  stop = true;
  ::close(master);  // unblocks the writer
  tnc.join();

  const auto page = machine.video.cga_page();
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (page[picture::stream_to_buffer_offset(i)] != static_cast<std::uint8_t>(lines[i])) ++wrong;
  }
  const double rate = static_cast<double>(painted) / seconds;
  std::printf("scan: %zu bytes painted in %.3f s through a pty = %.0f bytes/s = %.0f x 9600 baud\n",
              painted, seconds, rate, rate / 960.0);
  std::printf("scan: page after %zu screens: %zu of %zu bytes differ from the lines sent\n",
              screens, wrong, lines.size());
  probe.Com().ClosePort();
}

// A CGA page half painted by a scan, one more line on each frame.
void PaintLine(pc::Video& video, int frame) {
  const std::size_t at = picture::line_offset(frame % picture::picture_lines);
  for (std::size_t x = 0; x < picture::line_bytes; ++x) {
    video.cga_page()[at + x] = static_cast<std::uint8_t>(frame * 13 + x * 7);
  }
}

void TerminalFrames() {
  for (const std::uint8_t mode : {pc::video_mode::cga640, pc::video_mode::cga320}) {
    pc::Video video(pc::Adapter::cga);
    video.set_mode(mode);
    pc::TtyTextRenderer colours({});
    for (int protocol = 0; protocol < 3; ++protocol) {
      constexpr int frames = 60;
      std::size_t bytes = 0;
      const auto start = SteadyClock::now();
      for (int frame = 0; frame < frames; ++frame) {
        PaintLine(video, frame);
        // What the terminal front-end does for a changed page: the change test,
        // the picture, its encoding.
        const auto signature = pc::screen_signature(video, true);
        const pc::RgbImage image = pc::render_graphics_page(video);
        const std::string out = protocol == 0   ? pc::braille_page(image, colours)
                                : protocol == 1 ? pc::sixel_image(image, 512, 384)
                                                : pc::kitty_image(image);
        bytes = out.size() + signature.size() * 0;
      }
      const double ms = SecondsSince(start) * 1000.0 / frames;
      static const char* const names[] = {"braille", "sixel", "kitty"};
      std::printf("terminal frame, mode %u, %s: %.2f ms, %zu bytes\n", mode, names[protocol], ms,
                  bytes);
    }
  }
}

void WindowFrames() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  auto font = pc::PsfFont::load(pc::PsfFont::default_path);
  if (!font) {
    std::printf("window frame: no font (%s)\n", font.error().c_str());
    return;
  }
  try {
    pc::WindowDisplay window("pix scan bench", std::move(*font));
    for (const std::uint8_t mode : {pc::video_mode::cga640, pc::video_mode::cga320}) {
      pc::Video video(pc::Adapter::cga);
      video.set_mode(mode);
      constexpr int frames = 60;
      const auto start = SteadyClock::now();
      for (int frame = 0; frame < frames; ++frame) {
        PaintLine(video, frame);
        window.present(video);
      }
      std::printf("window frame (SDL %s driver), mode %u: %.2f ms\n",
                  std::getenv("SDL_VIDEODRIVER"), mode, SecondsSince(start) * 1000.0 / frames);
    }
  } catch (const std::exception& e) {
    std::printf("window frame: %s\n", e.what());
  }
}

}  // namespace

int main() {
  ScanThroughPty();
  TerminalFrames();
  WindowFrames();
  return 0;
}
