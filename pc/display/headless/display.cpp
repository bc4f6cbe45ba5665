/*
 * Runs without a screen: the video state goes out as dump files, and bytes from a descriptor come
 * in as keystrokes. present() keeps a pointer to the Video and the destructor dumps through it
 * once more, so the Video must outlive the display. Keys pass from read_keys() through decoder_
 * into pending_keys_, from which pump() hands on at most one per call; wait() looks at the same
 * two to decide how soon to return.
 */
#include "pc/display/headless/display.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "image/image_files.hpp"
#include "image/whole_file.hpp"
#include "pc/clock/waker.hpp"
#include "pc/display/screen_image.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/text_dump.hpp"

namespace pc {
namespace {

// Written whole, so a reader never sees half a file.
base::Status write_text_file(const std::string& path, const std::string& text) {
  return image::write_file_whole(path,
                                 {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

HeadlessDisplay::HeadlessDisplay(HeadlessOptions options) : options_(std::move(options)) {}

HeadlessDisplay::HeadlessDisplay(std::string dump_text_path, std::string dump_png_path)
    : options_{std::move(dump_text_path), std::move(dump_png_path), -1} {}

HeadlessDisplay::~HeadlessDisplay() {
  // Null until the first present(): a display that was never shown a page writes no dump at exit.
  if (video_ != nullptr) write_dumps(true);
  if (options_.keys_fd >= 0) close(options_.keys_fd);
}

std::uint64_t HeadlessDisplay::now_ms() const {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

void HeadlessDisplay::present(const Video& video) {
  video_ = &video;
  write_dumps(false);
}

void HeadlessDisplay::write_dumps(bool force) {
  if (!options_.dump_text_path.empty()) {
    std::string text = text_dump(*video_);
    // last_text_ changes only after a successful write, so a failed dump is tried again at the
    // next present() even if the screen stays the same.
    if (force || text != last_text_) {
      if (const auto written = write_text_file(options_.dump_text_path, text); written) {
        last_text_ = std::move(text);
      } else {
        error_ = written.error();
      }
    }
  }
  if (!options_.dump_png_path.empty()) {
    // One attempt only: a missing font is not looked for again at each present().
    if (!font_tried_) {
      font_tried_ = true;
      auto loaded = PsfFont::load(PsfFont::default_path);
      if (loaded) {
        font_ = std::move(*loaded);
      } else {
        error_ = loaded.error();
      }
    }
    if (!font_ && video_->is_text_mode()) return;  // error_ says why
    // Without a font only a graphics page gets this far.
    RgbImage image = font_ ? render_screen(*video_, *font_, true) : render_graphics_page(*video_);
    if (force || image.width != last_image_.width || image.height != last_image_.height ||
        image.rgb != last_image_.rgb) {
      // Written whole, so a reader never sees half a picture.
      if (const auto written = image::write_png_file(options_.dump_png_path, image); written) {
        last_image_ = std::move(image);
      } else {
        error_ = written.error();
      }
    }
  }
}

void HeadlessDisplay::read_keys() {
  if (options_.keys_fd < 0) return;
  const std::uint64_t now = now_ms();
  while (true) {
    pollfd p{options_.keys_fd, POLLIN, 0};
    // The zero time-out keeps pump() from blocking: the loop ends once nothing is ready to read.
    if (poll(&p, 1, 0) <= 0) break;
    char buffer[512];
    const ssize_t n = ::read(options_.keys_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of file or a lasting error: with keys_fd at -1 later calls return at once and the
    // destructor does not close it again.
    if (n <= 0) {
      decoder_.finish();  // a lone Esc at the end is the Esc key
      close(options_.keys_fd);
      options_.keys_fd = -1;
      break;
    }
    decoder_.feed(std::string(buffer, static_cast<std::size_t>(n)), now);
  }
  decoder_.expire(now);
  for (const std::uint16_t word : decoder_.take_keys()) pending_keys_.push_back(word);
}

void HeadlessDisplay::pump(Keyboard& keyboard) {
  read_keys();
  // One key at a time, as the program takes them: a script types, it does not flood.
  if (!pending_keys_.empty() && keyboard.size() == 0) {
    keyboard.push(pending_keys_.front());
    pending_keys_.pop_front();
  }
}

void HeadlessDisplay::wait(int timeout_ms, Waker& waker) {
  // Keys still to hand over, or an Esc to decide: come back soon.
  const int pending = decoder_.pending_ms(now_ms());
  // A negative time-out means no limit, and std::min alone would keep it: -1 with keys queued
  // becomes 10, while 5 stays 5.
  if (!pending_keys_.empty()) timeout_ms = timeout_ms < 0 ? 10 : std::min(timeout_ms, 10);
  if (pending >= 0) timeout_ms = timeout_ms < 0 ? pending : std::min(timeout_ms, pending);
  // Must come before fd() below, which picks its descriptor by whether this wait gathers.
  timeout_ms = waker.begin_wait(timeout_ms);
  pollfd fds[2] = {{waker.fd(), POLLIN, 0}, {options_.keys_fd, POLLIN, 0}};
  poll(fds, options_.keys_fd >= 0 ? 2 : 1, timeout_ms);
  waker.drain();
}

}  // namespace pc
