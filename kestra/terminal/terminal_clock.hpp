#pragma once
// The time of day on the status row and the tick-counted delay.

#include <cstdint>
#include <string>

#include "pc/machine/timing.hpp"

namespace kestra {

class TerminalClock {
 public:
  explicit TerminalClock(pc::Timing timing) : clock_(timing.clock), idle_(timing.idle) {}

  // Reads the time of day into ClockHour, ClockMinute and TimeText ("09:05"). The
  // converse loop calls it every pass, so the time of day is asked for only once a
  // new tick has begun; within a tick the last reading stands.
  void UpdateClock();
  // Returns after n ticks of the BIOS count's low 16 bits, idling meanwhile so the
  // screen is still presented and the CPU stays free.
  void WaitTicks(std::uint16_t n);
  // When the minute of the last reading ends, in the machine clock's time: the
  // next moment the status row can change.
  std::uint64_t NextMinuteUs() const { return next_minute_us_; }

  std::string TimeText = "00:00";
  std::uint8_t ClockHour = 0;
  std::uint8_t ClockMinute = 0;

 private:
  static constexpr std::uint64_t NoTick = ~std::uint64_t{0};

  pc::Clock& clock_;
  pc::IdleHook& idle_;
  std::uint64_t read_in_tick_ = NoTick;
  std::uint64_t next_minute_us_ = 0;
};

// "hh:mm" with leading zeros.
std::string FormatTimeText(std::uint8_t hour, std::uint8_t minute);

}  // namespace kestra
