#pragma once
// The PC that the programs run on: video, keyboard, clock, console, file system,
// heap, printer and serial ports, with the idle mechanism that keeps a polling
// program from burning a core, and the front-end that shows the screen.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"
#include "pc/console/console.hpp"
#include "pc/display/display.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/dos/heap.hpp"
#include "pc/dos/printer.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/machine/com_ports.hpp"
#include "pc/machine/timing.hpp"
#include "pc/serial/serial_line.hpp"
#include "pc/video/video.hpp"

namespace pc {

struct MachineOptions {
  Adapter adapter = Adapter::ega;
  std::size_t heap_bytes = Heap::default_budget_bytes;
  std::map<char, std::string> drives;        // --drive D=/media/usb
  std::optional<std::string> printer_path;   // --printer FILE
  std::array<std::string, 4> com_addresses;  // --com1..--com4; empty means "sim"
  std::string display = "auto";              // auto, tty, window, headless
  SimLineFactory sim_line;                   // opens "sim" ports; none: they fail
  FlowControl flow = FlowControl::rtscts;    // --flow rtscts|none
  std::optional<std::uint32_t> baud;         // --baud N: the rate every program runs COM at
};

class Machine final : public IdleHook, public ComPorts {
 public:
  // display may be null (nothing shown, as the headless tests want).
  Machine(const MachineOptions& options, Clock& clock, std::unique_ptr<Display> display);
  ~Machine() override;

  Clock& clock;
  Video video;
  Keyboard keyboard;
  Console console;
  FileSystem files;
  Heap heap;
  Printer printer;
  Waker waker;

  // The clock and this machine's idle, for what pauses or polls.
  Timing timing() { return {clock, *this}; }

  // ComPorts: each port on the backend its option names.
  SerialOpenResult open_com(int n) override;
  std::string com_address(int n) const;
  // com_address of COM1 to COM4.
  std::array<std::string, 4> com_addresses() const;
  FlowControl flow_control() const override { return options_.flow; }
  std::optional<std::uint32_t> baud_override() const override { return options_.baud; }

  // IdleHook: a run of empty polls blocks until a key, a received byte or the next
  // tick; a blocking key read (a dialog's) until a key, a received byte or a
  // front-end event, as nothing else runs before the key comes.
  void poll(bool found) override { poll(found, next_tick); }
  void wait() override { wait_until(no_deadline); }
  // As poll(found), from a caller with nothing to do before wake_at_us (clock time;
  // no_deadline: nothing at all): a run of empty polls blocks until a key, a
  // received byte, a front-end event or that moment, not only until the next tick.
  // A virtual clock still moves on tick by tick, so tests see every tick.
  void poll(bool found, std::uint64_t wake_at_us);
  void poll_until(bool found, std::uint64_t wake_at_us) override { poll(found, wake_at_us); }
  static constexpr std::uint64_t next_tick = 0;
  static constexpr std::uint64_t no_deadline = ~std::uint64_t{0};
  // The longest one idle wait blocks.
  static constexpr std::uint64_t max_idle_us = 1'000'000;

  // Shows the screen now (a program about to block elsewhere, a test).
  void present();
  // Takes the front-end's input and shows the screen when they are due, without
  // counting a poll: for waits that pace themselves.
  void refresh() { pump_if_due(); }
  Display* display() { return display_.get(); }

  // Standard output (1) and error (2): onto the emulated screen through the console
  // when the front-end has a screen (tty, window), else to the real stream.
  void write_standard(int stream, std::string_view text);
  // A problem of the host (a device that cannot open): as write_standard(2), and
  // on the real standard error too when that is not the screen.
  void write_host_diagnostic(std::string_view text);

  // Empty polls in a row before the machine blocks.
  static constexpr int empty_polls_before_wait = 64;
  // Polls between two looks at the clock for the front-end's pump and present.
  static constexpr int polls_per_clock_read = 4;

 private:
  void pump_if_due();
  // How long after a frame the next is due, as the front-end draws what video shows.
  std::uint64_t frame_interval_us() const;
  // Throws ProgramExit when SIGTERM or SIGHUP asked the program to end.
  void end_if_asked();
  void wait_until(std::uint64_t wake_at_us);
  // What a frame would show in a text mode (page, cursor, mode, bell), as a hash;
  // 0 in graphics modes, where it is not worked out.
  std::uint64_t text_fingerprint() const;

  MachineOptions options_;
  std::unique_ptr<Display> display_;
  int empty_polls_ = 0;
  int polls_since_clock_ = 0;
  bool found_since_present_ = false;         // a poll brought something since the last frame
  std::uint64_t presented_fingerprint_ = 0;  // text_fingerprint() at the last frame
  std::uint64_t last_present_us_ = 0;
  std::uint64_t last_pump_us_ = 0;
};

}  // namespace pc
