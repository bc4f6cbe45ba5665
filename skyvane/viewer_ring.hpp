#pragma once
// The viewer's receive ring: 2048 bytes filled by the line's reader thread and
// emptied by the program thread. The writer never lets head catch up with tail,
// so at most 2047 bytes wait and a byte that finds the ring full is dropped:
// the same ring as kestra's, of another size.

#include "pc/serial/receive_ring.hpp"

namespace skyvane {

using ViewerRing = pc::ReceiveRing<2048>;

}  // namespace skyvane
