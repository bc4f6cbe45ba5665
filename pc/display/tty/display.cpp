#include "pc/display/tty/display.hpp"

#include "pc/display/ascii_stand_in.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "pc/clock/waker.hpp"
#include "pc/display/screen_image.hpp"
#include "pc/display/tty/size_message.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"

namespace pc {
namespace {

// Graphics frames are large; a few a second keep a painting picture live.
constexpr auto graphics_interval =
    std::chrono::microseconds(TtyDisplay::graphics_frame_interval_us);

std::string enter_sequence(const TtyStyle& style) {
  // Alternate screen, no autowrap (the last cell must not scroll), cleared.
  std::string s = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
  if (!style.linux_console) {
    // Alt sends ESC (the user's setting saved first, for the way out); modifyOtherKeys
    // level 1 (level 2 would wrap Ctrl-letters); the kitty keyboard protocol's
    // disambiguate flag.
    s += "\x1b[?1036s\x1b[?1036h\x1b[>4;1m\x1b[>1u";
    // Queries: the cell size in pixels (for sixel pictures), kitty graphics, and the
    // device attributes last (every terminal answers those). Some terminals (tmux)
    // take the graphics query's text as the window title: the title is saved first
    // and put back on the way out. A terminal that prints what it does not
    // understand has it wiped at once.
    s += "\x1b[22;0t\x1b[16t\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
    s += "\x1b[H\x1b[2J";
  }
  return s;
}

std::string restore_sequence(const TtyStyle& style) {
  std::string s;
  // Pops the keyboard flags, puts modifyOtherKeys back to the terminal's own
  // setting, restores the saved Alt mode and the saved title.
  if (!style.linux_console) s += "\x1b[<u\x1b[>4m\x1b[?1036r\x1b[23;0t";
  s += "\x1b[0m\x1b[?7h";
  s += style.linux_console ? "\x1b[?0c" : "\x1b[0 q";
  s += "\x1b[?25h\x1b[?1049l";
  return s;
}

}  // namespace

TtyStyle TtyDisplay::style_from_environment() {
  TtyStyle style;
  const char* colorterm = std::getenv("COLORTERM");
  style.truecolor = colorterm != nullptr && (std::string_view(colorterm) == "truecolor" ||
                                             std::string_view(colorterm) == "24bit");
  const char* term = std::getenv("TERM");
  style.linux_console = term != nullptr && std::string_view(term) == "linux";
  style.ascii_only = !locale_is_utf8();
  return style;
}

TtyDisplay::TtyDisplay(int in_fd, int out_fd)
    : style_(style_from_environment()),
      session_(in_fd, out_fd, enter_sequence(style_), restore_sequence(style_)),
      text_(style_) {
  int columns = 0, rows = 0;
  session_.size(columns, rows);
  if (columns > 0 && (columns < text_columns || rows < text_rows)) {
    // Ask the terminal to grow, where it may; one that cannot be written is gone.
    if (!session_.write_all("\x1b[8;25;80t")) closed_ = true;
  }
}

std::uint64_t TtyDisplay::frame_interval_us(const Video& video) const {
  return video.is_text_mode() ? text_frame_interval_us : graphics_frame_interval_us;
}

bool TtyDisplay::shows_standard_error() const {
  return isatty(STDERR_FILENO) == 1;
}

TtyDisplay::~TtyDisplay() {
  // The answers to the start-up queries may still be on their way (an early
  // exit): left unread they would land in the shell's next command line. The
  // device attributes are asked last and every terminal answers them.
  if (style_.linux_console || closed_) return;
  constexpr std::uint64_t answer_wait_ms = 500;
  const std::uint64_t until = now_ms() + answer_wait_ms;
  while (!closed_ && !decoder_.reports().device_attributes) {
    const std::uint64_t now = now_ms();
    if (now >= until) break;
    pollfd p{session_.in_fd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(until - now)) <= 0) break;
    read_input(256);  // the answers only: keys typed meanwhile are dropped with them
  }
}

std::uint64_t TtyDisplay::now_ms() const {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

void TtyDisplay::read_input(std::size_t max_bytes) {
  const std::uint64_t now = now_ms();
  // The wait just now watched the input and saw none: no need to ask again.
  const bool known_quiet = std::exchange(input_quiet_, false);
  while (!closed_ && max_bytes > 0 && !known_quiet) {
    pollfd p{session_.in_fd(), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(session_.in_fd(), buffer, std::min(sizeof buffer, max_bytes));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      closed_ = true;  // end of file or hang-up
      break;
    }
    max_bytes -= static_cast<std::size_t>(n);
    decoder_.feed(std::string(buffer, static_cast<std::size_t>(n)), now);
  }
  decoder_.expire(now);
}

void TtyDisplay::pump(Keyboard& keyboard) {
  while (!held_keys_.empty() && keyboard.size() < Keyboard::capacity) {
    keyboard.push(held_keys_.front());
    held_keys_.pop_front();
  }
  if (held_keys_.empty()) read_input(Keyboard::capacity - keyboard.size());
  for (const std::uint16_t word : decoder_.take_keys()) {
    if (held_keys_.empty() && keyboard.size() < Keyboard::capacity) {
      keyboard.push(word);
    } else {
      held_keys_.push_back(word);
    }
  }
  input_held_ = !held_keys_.empty() || keyboard.size() >= Keyboard::capacity;
}

void TtyDisplay::wait(int timeout_ms, Waker& waker) {
  const int pending = decoder_.pending_ms(now_ms());
  if (pending >= 0) timeout_ms = timeout_ms < 0 ? pending : std::min(timeout_ms, pending);
  timeout_ms = waker.begin_wait(timeout_ms);
  pollfd fds[3] = {
      {session_.in_fd(), POLLIN, 0}, {waker.fd(), POLLIN, 0}, {session_.signal_fd(), POLLIN, 0}};
  // A closed terminal's input would report its hang-up at once, and input left
  // unread for a full keyboard queue would wake us at once: wait without it.
  const bool skip_input = closed_ || input_held_;
  const int ready = poll(skip_input ? fds + 1 : fds, skip_input ? 2 : 3, timeout_ms);
  input_quiet_ = !skip_input && ready >= 0 && fds[0].revents == 0;
  if (fds[2].revents != 0) session_.drain_signal_fd();
  waker.drain();
}

PixelSize TtyDisplay::cell_size() const {
  int width = 0, height = 0, columns = 0, rows = 0;
  session_.pixel_size(width, height);
  session_.size(columns, rows);
  const TerminalReports& reports = decoder_.reports();
  return {width > 0 && columns > 0 ? width / columns : reports.cell_width,
          height > 0 && rows > 0 ? height / rows : reports.cell_height};
}

std::string TtyDisplay::graphics_frame(const Video& video) {
  const TerminalReports& reports = decoder_.reports();
  const GraphicsProtocol protocol = reports.kitty_graphics ? GraphicsProtocol::kitty
                                    : reports.sixel        ? GraphicsProtocol::sixel
                                    : style_.linux_console ? GraphicsProtocol::half_blocks
                                                           : GraphicsProtocol::braille;
  std::vector<std::uint8_t> signature = screen_signature(video, true);
  signature.push_back(static_cast<std::uint8_t>(protocol));
  std::string out;
  if (!showing_graphics_) {
    // Black round the picture, as the monitor's border, whatever the terminal's own colours.
    out += "\x1b[?25l" + text_.sgr(CellColours{0, 0, false, false}) + "\x1b[2J";
    showing_graphics_ = true;
    shown_graphics_.clear();
    shown_cells_.clear();
  } else if (signature == shown_graphics_) {
    return out;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!shown_graphics_.empty() && now - last_graphics_ < graphics_interval) return out;
  last_graphics_ = now;
  if (shown_protocol_ == GraphicsProtocol::kitty && protocol != GraphicsProtocol::kitty) {
    out += kitty_delete();
  }
  if (shown_protocol_ != protocol) shown_cells_.clear();
  shown_protocol_ = protocol;
  shown_graphics_ = std::move(signature);
  const RgbImage image = render_graphics_page(video);
  switch (protocol) {
    case GraphicsProtocol::kitty:
      out += kitty_image(image);
      break;
    case GraphicsProtocol::sixel: {
      const PixelSize cell = cell_size();
      const PixelSize size = sixel_page_size(cell.width, cell.height);
      out += sixel_image(image, size.width, size.height);
      break;
    }
    case GraphicsProtocol::braille:
    case GraphicsProtocol::half_blocks: {
      // Only the cells that changed since the last frame.
      GlyphPage page =
          protocol == GraphicsProtocol::braille ? braille_.cells(image) : half_block_cells(image);
      out += glyph_page_update(page, shown_cells_, text_);
      shown_cells_ = std::move(page);
      break;
    }
  }
  return out;
}

void TtyDisplay::terminal_size(int& columns, int& rows) {
  // A resize comes with SIGWINCH (a redraw request); the terminal is asked again
  // then, and once a second in case a resize went unsignalled.
  const std::uint64_t now = now_ms();
  if (!size_known_ || now - size_read_ms_ >= size_recheck_ms) {
    session_.size(size_columns_, size_rows_);
    size_known_ = true;
    size_read_ms_ = now;
  }
  columns = size_columns_;
  rows = size_rows_;
}

void TtyDisplay::present(const Video& video) {
  std::string out;
  if (session_.take_redraw_request()) {
    size_known_ = false;
    text_.invalidate();
    shown_graphics_.clear();
    shown_cells_.clear();
    showing_graphics_ = false;
    showing_size_message_ = false;
    out += "\x1b[0m\x1b[2J";
  }
  if (bells_known_ && video.bell_count() != bells_seen_) out += '\a';
  bells_seen_ = video.bell_count();
  bells_known_ = true;

  int columns = 0, rows = 0;
  terminal_size(columns, rows);
  if (columns > 0 && rows > 0 && (columns < text_columns || rows < text_rows)) {
    if (!showing_size_message_ || columns != message_columns_ || rows != message_rows_) {
      out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
      int row = 1;
      for (const std::string& line : size_message_lines(columns, rows)) {
        out += "\x1b[" + std::to_string(row++) + "H" + line;
      }
      showing_size_message_ = true;
      message_columns_ = columns;
      message_rows_ = rows;
      text_.invalidate();
      showing_graphics_ = false;
    }
  } else {
    if (showing_size_message_) {
      out += "\x1b[0m\x1b[2J";
      showing_size_message_ = false;
    }
    if (video.is_text_mode()) {
      if (showing_graphics_) {
        if (shown_protocol_ == GraphicsProtocol::kitty) out += kitty_delete();
        out += "\x1b[0m\x1b[2J";
        showing_graphics_ = false;
        text_.invalidate();
      }
      out += text_.render(video);
    } else {
      if (!showing_graphics_) text_.invalidate();
      out += graphics_frame(video);
    }
  }
  if (!out.empty() && !session_.write_all(out)) closed_ = true;
}

}  // namespace pc
