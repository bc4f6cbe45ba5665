#pragma once
// What the terminal keeps for pix mode: the start-up video mode that the exit
// restores, the three 16 KB blocks taken at start-up, and the pix-mode loop that
// Ctrl-A runs.

#include <cstdint>
#include <span>

#include "pc/dos/heap.hpp"

namespace kestra {

class PixModeStart {
 public:
  static constexpr std::size_t BlockBytes = 0x4000;

  // At start-up, before pix mode can ever switch it.
  void NoteStartupVideoMode(std::uint8_t mode) { startup_video_mode_ = mode; }
  std::uint8_t StartupVideoMode() const { return startup_video_mode_; }

  // Takes the three blocks from the heap, the picture buffer first; false when
  // one of them could not be had.
  [[nodiscard]] bool TakeBlocks(pc::Heap& heap) {
    pix_buffer_ = heap.allocate(BlockBytes);
    view_save_ = heap.allocate(BlockBytes);
    text_save_ = heap.allocate(BlockBytes);
    return pix_buffer_ && view_save_ && text_save_;
  }
  // At the exit, in the reverse order.
  void ReleaseBlocks() {
    text_save_.release();
    view_save_.release();
    pix_buffer_.release();
  }

  const pc::HeapBlock& PixBuffer() const { return pix_buffer_; }
  std::span<std::uint8_t> PixBufferBytes() { return pix_buffer_.bytes(); }
  std::span<std::uint8_t> ViewSaveBytes() { return view_save_.bytes(); }
  std::span<std::uint8_t> TextSaveBytes() { return text_save_.bytes(); }

 private:
  std::uint8_t startup_video_mode_ = 3;
  pc::HeapBlock pix_buffer_;
  pc::HeapBlock view_save_;
  pc::HeapBlock text_save_;
};

class PixModeRunner {
 public:
  virtual ~PixModeRunner() = default;
  // Returns when the operator leaves pix mode.
  virtual void RunPixMode() = 0;
};

}  // namespace kestra
