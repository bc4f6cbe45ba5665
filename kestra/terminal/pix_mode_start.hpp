#pragma once
// What the terminal keeps for pix mode: the start-up video mode that the exit
// restores, the three 16 KB blocks taken at start-up, and the pix-mode loop that
// Ctrl-A runs.

#include <cstdint>

#include "pc/dos/heap.hpp"

namespace kestra {

struct PixModeStart {
  static constexpr std::size_t BlockBytes = 0x4000;
  std::uint8_t StartupVideoMode = 3;
  pc::HeapBlock PixBuffer;
  pc::HeapBlock ViewSaveBlock;
  pc::HeapBlock TextSaveBlock;
};

class PixModeRunner {
 public:
  virtual ~PixModeRunner() = default;
  // Returns when the operator leaves pix mode.
  virtual void RunPixMode() = 0;
};

}  // namespace kestra
