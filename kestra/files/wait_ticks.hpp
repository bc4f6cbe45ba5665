#pragma once
// A pause of n timer ticks for the dialogs, through the machine's idle so that
// it neither spins nor holds up a virtual clock.

#include <cstdint>

#include "pc/machine/timing.hpp"

namespace kestra {

inline void WaitTicksOn(pc::Timing timing, std::uint16_t n) {
  const std::uint16_t start = timing.clock.ticks();
  while (static_cast<std::uint16_t>(timing.clock.ticks() - start) < n) timing.idle.poll(false);
}

}  // namespace kestra
