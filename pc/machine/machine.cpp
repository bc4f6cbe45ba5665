#include "pc/machine/machine.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pc/machine/program_exit.hpp"
#include "pc/posix/quit_signal.hpp"
#include "pc/posix/write_fully.hpp"

namespace pc {

namespace {
constexpr std::uint64_t pump_interval_us = 1'000;
}  // namespace

Machine::Machine(const MachineOptions& options, Clock& machine_clock,
                 std::unique_ptr<Display> front_end)
    : clock(machine_clock),
      video(options.adapter),
      console(video, keyboard, machine_clock),
      files(options.drives),
      heap(options.heap_bytes),
      printer(options.printer_path.value_or(std::string())),
      options_(options),
      display_(std::move(front_end)) {
  keyboard.set_idle_hook(this);
  last_present_us_ = last_pump_us_ = clock.now_us();
}

Machine::~Machine() {
  keyboard.set_idle_hook(nullptr);
}

std::string Machine::com_address(int n) const {
  if (n < 1 || n > static_cast<int>(options_.com_addresses.size())) return {};
  const std::string& address = options_.com_addresses[static_cast<std::size_t>(n - 1)];
  return address.empty() ? std::string("sim") : address;
}

std::array<std::string, 4> Machine::com_addresses() const {
  return {com_address(1), com_address(2), com_address(3), com_address(4)};
}

void Machine::poll(bool found, std::uint64_t wake_at_us) {
  if (found) {
    empty_polls_ = 0;
    found_since_present_ = true;
  } else if (++empty_polls_ >= empty_polls_before_wait) {
    wait_until(wake_at_us);
    return;
  }
  // A poll takes far less than the pump interval, so the clock is looked at only
  // every few polls (a converse pass polls twice: the key test and its own end).
  if (++polls_since_clock_ < polls_per_clock_read) return;
  polls_since_clock_ = 0;
  pump_if_due();
}

void Machine::wait_until(std::uint64_t wake_at_us) {
  empty_polls_ = 0;
  const std::uint64_t now_us = clock.now_us();
  // The screen is shown before blocking, but after a run of polls that found
  // something no more often than the frame rate: a receiving program idles between
  // the line's bursts far more often than that, and every frame costs the terminal
  // that draws it. A frame not yet due then ends the wait when it is. (A virtual
  // clock keeps moving tick by tick.)
  const std::uint64_t present_at_us = last_present_us_ + frame_interval_us();
  bool present_later =
      display_ && found_since_present_ && !clock.is_virtual() && now_us < present_at_us;
  // A text screen that still shows what the last frame showed (the frame came
  // after what was found) needs no frame later, nor the wake-up for it.
  if (present_later) {
    const std::uint64_t fingerprint = text_fingerprint();
    if (fingerprint != 0 && fingerprint == presented_fingerprint_) present_later = false;
  }
  if (!present_later) present();
  std::uint64_t until_us = clock.tick_start_us(clock.tick_count() + 1);
  // A moment already past (it came within this tick) waits for the tick as ever.
  if (wake_at_us != next_tick && wake_at_us > now_us && !clock.is_virtual())
    until_us = std::min(wake_at_us, now_us + max_idle_us);
  if (present_later) until_us = std::min(until_us, present_at_us);
  const std::uint64_t wait_us = until_us > now_us ? until_us - now_us : 0;
  if (clock.is_virtual()) {
    clock.sleep_us(wait_us);  // moves virtual time on to the next tick
  } else {
    const int timeout_ms = static_cast<int>((wait_us + 999) / 1000);
    if (display_) {
      display_->wait(timeout_ms, waker);
    } else {
      const int wait_ms = waker.begin_wait(timeout_ms);
      pollfd waiting{waker.fd(), POLLIN, 0};
      ::poll(&waiting, 1, wait_ms);
    }
  }
  if (present_later && clock.now_us() >= present_at_us) present();
  if (display_) display_->pump(keyboard);
  last_pump_us_ = clock.now_us();
  waker.drain();
  // Without a screen and keyboard the program could only spin; end it as its exit would.
  if (display_ && display_->closed()) throw ProgramExit{0};
  end_if_asked();
}

void Machine::end_if_asked() {
  if (const int sig = quit_signal::due(); sig != 0) throw ProgramExit{128 + sig};
}

std::uint64_t Machine::text_fingerprint() const {
  if (!video.is_text_mode()) return 0;
  // Eight bytes a step: it runs before every frame and every idle wait.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * 0x100000001b3ULL;
    hash ^= hash >> 29;
  };
  const auto page = video.text_page();
  static_assert(text_page_bytes % 8 == 0);
  for (std::size_t at = 0; at < page.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, page.data() + at, sizeof word);
    mix(word);
  }
  const CursorShape shape = video.cursor_shape();
  mix(std::uint64_t{video.mode()} | std::uint64_t{video.cursor_row()} << 8 |
      std::uint64_t{video.cursor_column()} << 16 | std::uint64_t{shape.start_line} << 24 |
      std::uint64_t{shape.end_line} << 32);
  mix(video.bell_count());
  return hash == 0 ? 1 : hash;
}

std::uint64_t Machine::frame_interval_us() const {
  return display_ ? display_->frame_interval_us(video) : Display::text_frame_interval_us;
}

void Machine::present() {
  if (display_) display_->present(video);
  presented_fingerprint_ = text_fingerprint();
  last_present_us_ = clock.now_us();
  found_since_present_ = false;
}

void Machine::pump_if_due() {
  end_if_asked();
  if (!display_) return;
  const std::uint64_t now_us = clock.now_us();
  if (now_us - last_pump_us_ >= pump_interval_us) {
    display_->pump(keyboard);
    last_pump_us_ = now_us;
  }
  if (now_us - last_present_us_ >= frame_interval_us()) present();
}

void Machine::write_standard(int stream, std::string_view text) {
  if (stream != 1 && stream != 2) return;
  // The program's own texts belong on its screen whatever the streams are: a
  // window's launching terminal or a 2>file would hide them.
  if (display_ && display_->owns_standard_streams()) {
    // A DOS text stream ends its lines with carriage return and line feed.
    std::string shown;
    shown.reserve(text.size() + text.size() / 8);
    char previous = 0;
    for (const char ch : text) {
      if (ch == '\n' && previous != '\r') shown.push_back('\r');
      shown.push_back(ch);
      previous = ch;
    }
    console.write(shown);
    return;
  }
  // A closed pipe is not an error: DOS would not have noticed either.
  write_fully(stream, text.data(), text.size());
}

void Machine::write_host_diagnostic(std::string_view text) {
  write_standard(2, text);
  // Also where the user who started the program looks, unless that is the screen.
  if (display_ && display_->owns_standard_streams() && !display_->shows_standard_error()) {
    write_fully(2, text.data(), text.size());
  }
}

}  // namespace pc
