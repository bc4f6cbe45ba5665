#pragma once
// Time for the programs: the BIOS tick counter (18.2 ticks a second), the time
// of day and delays. A real clock for the programs, a virtual one for tests that
// advances when the program waits.

#include <cstdint>
#include <mutex>

namespace pc {

struct TimeOfDay {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t hundredths = 0;
};

struct Date {
  int year = 2000;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
};

// The calendar date and the time of day, read together so they never straddle midnight.
struct LocalTime {
  Date date;
  TimeOfDay time;
};

// 1193182 Hz / 65536: the PC timer's tick rate.
inline constexpr double ticks_per_second = 1193182.0 / 65536.0;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic microseconds from an arbitrary start.
  virtual std::uint64_t now_us() const = 0;
  virtual TimeOfDay time_of_day() const = 0;
  virtual LocalTime local_time() const = 0;
  virtual void sleep_us(std::uint64_t duration_us) = 0;
  // A virtual clock never sleeps: waiting moves its time on.
  [[nodiscard]] virtual bool is_virtual() const = 0;

  // Ticks since the clock's start, and their low 16 bits as the BIOS count shows them.
  std::uint64_t tick_count() const { return tick_at_us(now_us()); }
  // The tick that runs at time_us (now_us() time).
  static std::uint64_t tick_at_us(std::uint64_t time_us);
  std::uint16_t ticks() const { return static_cast<std::uint16_t>(tick_count()); }
  // When tick n begins, in now_us() time.
  std::uint64_t tick_start_us(std::uint64_t tick) const;
  void delay_ms(std::uint32_t duration_ms) { sleep_us(std::uint64_t{duration_ms} * 1000); }
};

class RealClock final : public Clock {
 public:
  RealClock();
  std::uint64_t now_us() const override;
  TimeOfDay time_of_day() const override;
  LocalTime local_time() const override;
  void sleep_us(std::uint64_t duration_us) override;
  [[nodiscard]] bool is_virtual() const override { return false; }

 private:
  std::uint64_t start_us_;
};

// Starts at 0 us and at the time of day (and date) given; its date turns at
// each midnight it passes. Thread-safe.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(TimeOfDay start = {12, 0, 0, 0}, Date start_date = {});
  std::uint64_t now_us() const override;
  TimeOfDay time_of_day() const override;
  LocalTime local_time() const override;
  void sleep_us(std::uint64_t duration_us) override { advance_us(duration_us); }
  [[nodiscard]] bool is_virtual() const override { return true; }

  void advance_us(std::uint64_t duration_us);
  void advance_to_us(std::uint64_t time_us);
  void set_time_of_day(TimeOfDay time);

 private:
  mutable std::mutex mutex_;
  std::uint64_t now_us_ = 0;
  std::uint64_t day_offset_us_;  // time of day at now_us_ == 0
  Date start_date_;              // the date at now_us_ == 0
};

}  // namespace pc
