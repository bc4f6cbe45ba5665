#pragma once
// What a pause or a polling loop needs of the machine: the clock it reads and the
// idle it waits through, which keeps a polling program from burning a core.

#include "pc/clock/clock.hpp"
#include "pc/keyboard/keyboard.hpp"

namespace pc {

struct Timing {
  Clock& clock;
  IdleHook& idle;
};

}  // namespace pc
