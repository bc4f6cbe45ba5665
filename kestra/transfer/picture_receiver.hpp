#pragma once
// The receiving end of the picture transfer: answers a request line from the
// converse loop, takes the picture in transparent mode while it grows on the
// graphics page, and stores it as a picture file in the current directory.

#include <cstdint>
#include <string>
#include <string_view>

#include "kestra/terminal/auto_receiver.hpp"
#include "kestra/terminal/mode_control.hpp"
#include "kestra/transfer/transfer_desk.hpp"
#include "pc/dos/record_file.hpp"
#include "tnc/transfer/block_frame.hpp"

namespace kestra {

// Whether free bytes hold size bytes; free space as 64 bits, so a large disk never
// counts as a full one. Unknown free space (negative) refuses nothing.
[[nodiscard]] bool EnoughRoom(std::int64_t free_bytes, std::int32_t size);

// Removes the temporary files that receivers ended without their clean-up (a
// SIGKILL, a crash, a power cut) left in the current directory; those of a
// kestra still receiving there stay. How many it removed.
int RemoveStaleTemporaries(const pc::FileSystem& files);

class PictureReceiver final : public AutoReceiver {
 public:
  static constexpr std::uint16_t RefusalPauseTicks = 24;
  static constexpr std::uint16_t AbortPauseTicks = 45;
  static constexpr std::uint16_t AfterConverseTicks = 20;

  explicit PictureReceiver(TransferDesk& desk) : desk_(desk), modes_(desk) {}

  void AutoReceive(std::string_view request_line) override;
  // Refused like a request that cannot be read: with the refusal for what it held,
  // else as a name that cannot be decoded; nothing shows locally.
  void RefuseOverlongRequest(std::string_view held) override;

  // One framed block into BlockBuffer (zeros when its frame was lost); false when
  // the operator ended the wait or the port was lost.
  [[nodiscard]] bool ReceiveBlock(std::int16_t block_number);

  tnc::transfer::BlockBuffer Block;
  bool AbortReceived = false;
  // Blocks of the last transfer whose checksum did not match, or whose frame was
  // lost (stored as zeros).
  int ChecksumErrors = 0;

 private:
  void Reply(std::string_view text);
  // A text of ours with the other station's words in it, carriage return added.
  void SendPeerLine(std::string_view text);
  void Write(std::string_view text);
  // Closes the transfer window and leaves text in the receive window.
  void EndInReceiveWindow(std::string_view final_line);
  // Takes the picture after the acceptance; false when it was aborted or could not be stored.
  [[nodiscard]] bool TakePicture(const std::string& name, std::int32_t size,
                                 std::int16_t block_count, std::int32_t& bytes_received);
  // A new file under a name of our own in the current directory, never the
  // picture's final name; its name is empty when none could be made.
  std::string CreateTemporary(std::string_view final_name);

  pc::RecordFile temporary_file_;

  TransferDesk& desk_;
  ModeControl modes_;
  tnc::transfer::BlockReader reader_;
  bool user_abort_ = false;
  bool line_lost_ = false;             // the port went away during the data phase
  std::uint32_t transfer_losses_ = 0;  // the port's losses when the data phase began
};

}  // namespace kestra
