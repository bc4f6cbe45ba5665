#pragma once
// What the programs sent a TNC and it has not taken yet, each byte with the
// time it arrived. The TNC then times the bytes by when they were sent, not by
// when it had room: the transparent-mode escape is made of silences, and a
// backlog must not squeeze them out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tncsim/engine/simulator.hpp"

namespace tncsim {

class TimedInput {
 public:
  std::size_t size() const { return entries_.size() - first_; }
  void push(std::span<const std::uint8_t> bytes, std::uint64_t arrival_us);
  // Hands the TNC, oldest first, what it can take now.
  void feed(TncPort& port);

 private:
  std::vector<TimedByte> entries_;
  std::size_t first_ = 0;  // entries before it are taken
};

}  // namespace tncsim
