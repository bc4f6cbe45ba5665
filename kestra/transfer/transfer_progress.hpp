#pragma once
// How far a file transfer is: bytes done of the total, the rate over the last
// seconds, the time left, and the summary line at its end. Fed the byte count
// and the time; it draws nothing.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

class TransferProgress {
 public:
  // The rate is taken over this much of the recent past.
  static constexpr std::uint64_t RateWindowMs = 10'000;

  // held: bytes that were there before (a resumed file), counted as done but not
  // in the rate.
  void Start(std::uint64_t total, std::uint64_t held, std::uint64_t now_ms);
  void Update(std::uint64_t done, std::uint64_t now_ms);

  std::uint64_t Done() const { return done_; }
  std::uint64_t Total() const { return total_; }
  int Percent() const;
  // Bytes a second over the window; nullopt until a second has passed.
  std::optional<double> Rate() const;
  std::optional<std::uint64_t> SecondsLeft() const;

  // "12800 of 102400 bytes  12%  118 B/s  13:48 left"
  std::string Line() const;
  // "102400 bytes in 14:30, 117 bytes/s": what this run carried, and how fast.
  std::string Summary(std::uint64_t now_ms) const;

 private:
  struct Sample {
    std::uint64_t at_ms;
    std::uint64_t done;
  };
  std::uint64_t total_ = 0;
  std::uint64_t held_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t started_ms_ = 0;
  std::deque<Sample> samples_;
};

// "0:07", "14:30", "1:02:03".
std::string ClockText(std::uint64_t seconds);

}  // namespace kestra
