#pragma once
// How often a serial device's modem lines are looked at. The device tells no one
// when CTS changes, so the reader asks it (TIOCMGET); quickly only while
// something waits on the lines: bytes waiting to go out, or a program that found
// CTS off and is waiting for it to return (and keeps asking). Otherwise slowly,
// which still notices a device that went away and a change of the lines, at a
// few wake-ups a second instead of a hundred.

#include <atomic>
#include <cstdint>
#include <limits>

namespace pc {

class ModemWatch {
 public:
  static constexpr int quick_ms = 10;
  static constexpr int slow_ms = 200;
  // A program waiting for CTS asks at least every clock tick; this long after
  // its last question the wait counts as over.
  static constexpr int wait_lasts_ms = 1000;

  // Program thread: it read the modem status at now_ms and found CTS on or off.
  // True when the watch only now becomes quick: the reader should wake and take
  // the shorter interval at once.
  [[nodiscard]] bool program_read(std::int64_t now_ms, bool cts_on);

  // Reader thread: the interval to the next look, at now_ms.
  int interval_ms(std::int64_t now_ms, bool output_waiting) const;

 private:
  [[nodiscard]] bool waiting_for_cts(std::int64_t now_ms) const;

  static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min() / 2;
  std::atomic<std::int64_t> cts_off_read_ms_{never};
};

}  // namespace pc
