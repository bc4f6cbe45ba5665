#include "kestra/terminal/terminal_clock.hpp"

#include <algorithm>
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
  const std::uint64_t now_us = clock_.now_us();
  const std::uint64_t tick = pc::Clock::tick_at_us(now_us);
  if (tick == read_in_tick_) return;
  read_in_tick_ = tick;
  const pc::TimeOfDay now = clock_.time_of_day();
  const std::uint64_t into_minute_us =
      std::uint64_t{now.second} * 1'000'000 + std::uint64_t{now.hundredths} * 10'000;
  next_minute_us_ = now_us + 60'000'000 - std::min<std::uint64_t>(into_minute_us, 59'990'000);
  ClockHour = now.hour;
  ClockMinute = now.minute;
  TimeText = FormatTimeText(ClockHour, ClockMinute);
}

void TerminalClock::WaitTicks(std::uint16_t n) {
  const std::uint64_t start_tick = clock_.tick_count();
  const auto start = static_cast<std::uint16_t>(start_tick);
  // The machine's idle blocks until the wait's end (or a received byte, or a key),
  // and a virtual clock moves on tick by tick, so this loop neither spins nor hangs a test.
  const std::uint64_t end_us = clock_.tick_start_us(start_tick + n);
  while (static_cast<std::uint16_t>(clock_.ticks() - start) < n) idle_.poll_until(false, end_us);
}

}  // namespace kestra
