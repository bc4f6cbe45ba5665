#include "tncsim/timed_input.hpp"

namespace tncsim {

void TimedInput::push(std::span<const std::uint8_t> bytes, std::uint64_t arrival_us) {
  for (const std::uint8_t byte : bytes) entries_.push_back({arrival_us, byte});
}

void TimedInput::feed(TncPort& port) {
  first_ += port.write_while_room(std::span(entries_).subspan(first_));
  // Taken entries are dropped once they are the larger part.
  if (first_ * 2 >= entries_.size()) {
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(first_));
    first_ = 0;
  }
}

}  // namespace tncsim
