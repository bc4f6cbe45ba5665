#pragma once
// The sending end of the picture transfer (Alt-F1): the operator picks a picture
// file and the name to announce it under; the request goes out, and once the
// other station accepts, the picture follows in 134 framed blocks.

#include <cstdint>
#include <string>

#include "kestra/files/file_selector.hpp"
#include "kestra/screen/field_editor.hpp"
#include "kestra/terminal/mode_control.hpp"
#include "kestra/terminal/picture_sender_seam.hpp"
#include "kestra/transfer/transfer_desk.hpp"
#include "tnc/transfer/block_frame.hpp"

namespace kestra {

class PictureSender final : public AutoSender {
 public:
  static constexpr std::size_t SendAsCapacity = 127;
  static constexpr int SendAsField = 12;
  static constexpr std::size_t WatchLineCapacity = 255;
  static constexpr std::size_t WatchLineExamineAt = 80;
  static constexpr std::uint16_t AbortPauseTicks = 45;
  static constexpr std::uint16_t AfterConverseTicks = 20;

  PictureSender(TransferDesk& desk, FileSelector& selector)
      : desk_(desk),
        selector_(selector),
        editor_(desk.console, desk.timing.idle, desk.screen),
        modes_(desk) {}

  void AutoSend() override;
  // BlockBuffer as one framed block, unless the operator has ended the transfer.
  void SendBlock();

  tnc::transfer::BlockBuffer Block;
  std::string SendAsName;

 private:
  // False when the picture could not be loaded.
  [[nodiscard]] bool LoadPicture(const std::string& file_name);
  // True when the other end accepted; false after a refusal (already shown).
  [[nodiscard]] bool Negotiate();
  // The data phase; true when every block went out.
  [[nodiscard]] bool SendPicture(const std::string& file_name);
  void ShowCounts(long bytes_out, int blocks_out);
  void Write(std::string_view text);

  TransferDesk& desk_;
  FileSelector& selector_;
  FieldEditor editor_;
  ModeControl modes_;
  bool other_end_abort_ = false;
};

}  // namespace kestra
