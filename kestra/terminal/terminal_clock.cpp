#include "kestra/terminal/terminal_clock.hpp"

#include <string_view>

namespace kestra {

std::string FormatTimeText(std::uint8_t hour, std::uint8_t minute) {
  constexpr std::string_view digits = "0123456789";
  std::string text;
  text += digits[(hour / 10) % 10];
  text += digits[hour % 10];
  text += ':';
  text += digits[(minute / 10) % 10];
  text += digits[minute % 10];
  return text;
}

void TerminalClock::UpdateClock() {
  const std::uint64_t tick = machine_.clock.tick_count();
  if (tick == read_in_tick_) return;
  read_in_tick_ = tick;
  const pc::TimeOfDay now = machine_.clock.time_of_day();
  ClockHour = now.hour;
  ClockMinute = now.minute;
  TimeText = FormatTimeText(ClockHour, ClockMinute);
}

void TerminalClock::WaitTicks(std::uint16_t n) {
  const std::uint16_t start = machine_.clock.ticks();
  // The machine's idle blocks until the next tick (or a received byte, or a key),
  // and a virtual clock moves on to it, so this loop neither spins nor hangs a test.
  while (static_cast<std::uint16_t>(machine_.clock.ticks() - start) < n) machine_.poll(false);
}

}  // namespace kestra
