/*
 * Turns samples of time and byte count into a percentage, a rate, a time left and two lines of
 * text. Start sets the baselines, Update then adds samples, and the other methods only read them.
 * Line and SecondsLeft use the rate of the sliding window, while Summary measures the whole run
 * since Start.
 */
#include "kestra/transfer/transfer_progress.hpp"

#include <cstdio>

namespace kestra {

std::string ClockText(std::uint64_t seconds) {
  char text[32];
  const auto h = static_cast<unsigned long long>(seconds / 3600);
  const auto m = static_cast<unsigned>(seconds / 60 % 60);
  const auto s = static_cast<unsigned>(seconds % 60);
  if (h > 0) {
    std::snprintf(text, sizeof text, "%llu:%02u:%02u", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", m, s);
  }
  return text;
}

void TransferProgress::Start(std::uint64_t total, std::uint64_t held, std::uint64_t now_ms) {
  total_ = total;
  held_ = done_ = held;
  started_ms_ = now_ms;
  // Drops the samples of an earlier run. The first one already holds the resumed bytes, so they
  // cancel out in Rate.
  samples_.assign(1, Sample{now_ms, held});
}

void TransferProgress::Update(std::uint64_t done, std::uint64_t now_ms) {
  done_ = done;
  samples_.push_back({now_ms, done});
  // One sample older than the window stays, so the window is always spanned.
  while (samples_.size() > 2 && now_ms - samples_[1].at_ms >= RateWindowMs) samples_.pop_front();
}

int TransferProgress::Percent() const {
  if (total_ == 0) return 100;
  // Cut down, not rounded: 12800 of 102400 is 12.5 and shows 12, so 100 waits for the last byte.
  return static_cast<int>(done_ * 100 / total_);
}

std::optional<double> TransferProgress::Rate() const {
  if (samples_.size() < 2) return std::nullopt;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  if (last.at_ms - first.at_ms < 1000) return std::nullopt;
  return static_cast<double>(last.done - first.done) * 1000.0 /
         static_cast<double>(last.at_ms - first.at_ms);
}

std::optional<std::uint64_t> TransferProgress::SecondsLeft() const {
  const std::optional<double> rate = Rate();
  // A stalled transfer has a rate of zero: it gets no estimate, and the division below never meets
  // it.
  if (!rate || *rate <= 0) return std::nullopt;
  const std::uint64_t left = total_ > done_ ? total_ - done_ : 0;
  return static_cast<std::uint64_t>(static_cast<double>(left) / *rate + 0.5);
}

std::string TransferProgress::Line() const {
  std::string line = std::to_string(done_) + " of " + std::to_string(total_) + " bytes  " +
                     std::to_string(Percent()) + "%";
  if (const std::optional<double> rate = Rate()) {
    line += "  " + std::to_string(static_cast<std::uint64_t>(*rate + 0.5)) + " B/s";
  }
  if (const std::optional<std::uint64_t> left = SecondsLeft()) {
    line += "  " + ClockText(*left) + " left";
  }
  return line;
}

std::string TransferProgress::Summary(std::uint64_t now_ms) const {
  const std::uint64_t carried = done_ - held_;
  const std::uint64_t took_ms = now_ms - started_ms_;
  std::string line = std::to_string(carried) + " bytes in " + ClockText((took_ms + 500) / 1000);
  // With 0 ms there is nothing to divide by. Otherwise the exact milliseconds count, not the
  // rounded clock text: 102400 bytes in 870000 ms is 117.7, written as 117.
  if (took_ms > 0) {
    line += ", " + std::to_string(carried * 1000 / took_ms) + " bytes/s";
  }
  if (held_ > 0) line += " (" + std::to_string(held_) + " were here)";
  return line;
}

}  // namespace kestra
