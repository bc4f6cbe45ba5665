/*
 * Converts between microseconds, PC timer ticks and calendar time, for a clock that follows the
 * system and one that moves only when told. Both count now_us from their own start, and the tick
 * functions work on that count. VirtualClock keeps one elapsed time and a day offset under a
 * mutex, and derives time and date from their sum.
 */
#include "pc/clock/clock.hpp"

#include <chrono>
#include <ctime>
#include <thread>

namespace pc {

namespace {

// In 64 bits the tick products below would overflow after about 179 days.
__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t us_per_day = 86'400'000'000ULL;

std::uint64_t monotonic_us() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

TimeOfDay from_day_us(std::uint64_t day_us) {
  day_us %= us_per_day;
  const std::uint64_t centis = day_us / 10'000;
  // For example 4512345 hundredths give 12:32:03.45.
  return TimeOfDay{
      static_cast<std::uint8_t>(centis / 360'000), static_cast<std::uint8_t>(centis / 6'000 % 60),
      static_cast<std::uint8_t>(centis / 100 % 60), static_cast<std::uint8_t>(centis % 100)};
}

std::uint64_t to_day_us(TimeOfDay t) {
  return ((std::uint64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1'000'000ULL +
         std::uint64_t{t.hundredths} * 10'000;
}

}  // namespace

std::uint64_t Clock::tick_at_us(std::uint64_t time_us) {
  // ticks = us * 1193182 / (65536 * 1e6), in integers without overflow for centuries.
  const u128 scaled = static_cast<u128>(time_us) * 1193182U;
  return static_cast<std::uint64_t>(scaled / (65536ULL * 1'000'000ULL));
}

std::uint64_t Clock::tick_start_us(std::uint64_t tick) const {
  const u128 scaled = static_cast<u128>(tick) * 65536ULL * 1'000'000ULL;
  // Rounded up, so that tick_at_us of the result gives the same tick again: tick 1 begins at
  // 54925.4 us, and 54925 would still be tick 0, while 54926 is tick 1.
  return static_cast<std::uint64_t>((scaled + 1193181U) / 1193182U);
}

RealClock::RealClock() : start_us_(monotonic_us()) {}

std::uint64_t RealClock::now_us() const {
  return monotonic_us() - start_us_;
}

TimeOfDay RealClock::time_of_day() const {
  return local_time().time;
}

LocalTime RealClock::local_time() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Taken from the same now as the seconds, so the hundredths belong to that second.
  const auto centis = duration_cast<milliseconds>(now.time_since_epoch()).count() / 10 % 100;
  return LocalTime{
      Date{local.tm_year + 1900, static_cast<std::uint8_t>(local.tm_mon + 1),
           static_cast<std::uint8_t>(local.tm_mday)},
      TimeOfDay{static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
                static_cast<std::uint8_t>(local.tm_sec), static_cast<std::uint8_t>(centis)}};
}

void RealClock::sleep_us(std::uint64_t duration_us) {
  std::this_thread::sleep_for(std::chrono::microseconds(duration_us));
}

VirtualClock::VirtualClock(TimeOfDay start, Date start_date)
    : day_offset_us_(to_day_us(start)), start_date_(start_date) {}

std::uint64_t VirtualClock::now_us() const {
  std::lock_guard lock(mutex_);
  return now_us_;
}

TimeOfDay VirtualClock::time_of_day() const {
  std::lock_guard lock(mutex_);
  return from_day_us(day_offset_us_ + now_us_);
}

LocalTime VirtualClock::local_time() const {
  using namespace std::chrono;
  std::lock_guard lock(mutex_);
  // Not wrapped at midnight, as the whole days in it move the date: a start at 23:00 plus two
  // hours is 25 hours, so the next day at 01:00.
  const std::uint64_t since_midnight = day_offset_us_ + now_us_;
  const sys_days start{year{start_date_.year} / month{start_date_.month} / day{start_date_.day}};
  const year_month_day today{start + days{since_midnight / us_per_day}};
  return LocalTime{Date{static_cast<int>(today.year()),
                        static_cast<std::uint8_t>(static_cast<unsigned>(today.month())),
                        static_cast<std::uint8_t>(static_cast<unsigned>(today.day()))},
                   from_day_us(since_midnight)};
}

void VirtualClock::advance_us(std::uint64_t duration_us) {
  std::lock_guard lock(mutex_);
  now_us_ += duration_us;
}

void VirtualClock::advance_to_us(std::uint64_t time_us) {
  std::lock_guard lock(mutex_);
  // An earlier time is ignored, so now_us never runs backwards.
  if (time_us > now_us_) now_us_ = time_us;
}

void VirtualClock::set_time_of_day(TimeOfDay time) {
  std::lock_guard lock(mutex_);
  // Picks the offset that gives the wanted time at the present now_us_, which stays as it is. The
  // added day keeps the unsigned subtraction from going below zero: 01:00 set after two hours
  // gives 1 + 24 - 2 = 23 hours.
  day_offset_us_ = (to_day_us(time) + us_per_day - now_us_ % us_per_day) % us_per_day;
}

}  // namespace pc
