#pragma once
// A pause of n timer ticks for the dialogs, through the machine's idle so that
// it neither spins nor holds up a virtual clock.

#include <cstdint>

#include "pc/machine/machine.hpp"

namespace kestra {

inline void WaitTicksOn(pc::Machine& machine, std::uint16_t n) {
  const std::uint16_t start = machine.clock.ticks();
  while (static_cast<std::uint16_t>(machine.clock.ticks() - start) < n) machine.poll(false);
}

}  // namespace kestra
