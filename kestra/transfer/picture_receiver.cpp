#include "kestra/transfer/picture_receiver.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "kestra/terminal/control_chars.hpp"
#include "kestra/transfer/picture_walk.hpp"
#include "kestra/transfer/pop_up_text.hpp"
#include "pc/dos/dir_search.hpp"
#include "pc/dos/dos_mask.hpp"
#include "pc/dos/record_file.hpp"
#include "tnc/tnc_commands.hpp"
#include "tnc/transfer/received_name.hpp"
#include "tnc/transfer/station_files.hpp"
#include "tnc/transfer/transfer_header.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace kestra {

using tnc::transfer::AbortClosing;
using tnc::transfer::AcceptReply;
using tnc::transfer::BadNameReply;
using tnc::transfer::BlockPlan;
using tnc::transfer::BytesAvailableFollowUp;
using tnc::transfer::ControlLineBytes;
using tnc::transfer::DosCutName;
using tnc::transfer::DuplicateFollowUp;
using tnc::transfer::ExistsReply;
using tnc::transfer::ForOurTnc;
using tnc::transfer::HeaderParse;
using tnc::transfer::InvalidCountFollowUp;
using tnc::transfer::InvalidCountReply;
using tnc::transfer::IsStationFile;
using tnc::transfer::IsTemporaryName;
using tnc::transfer::MonochromeReply;
using tnc::transfer::NoRoomFollowUp;
using tnc::transfer::NoRoomReply;
using tnc::transfer::ParseBlockCount;
using tnc::transfer::ParseSize;
using tnc::transfer::ParseTransferHeader;
using tnc::transfer::PlainNamePart;
using tnc::transfer::ReceiverAbortText;
using tnc::transfer::RemovedClosing;
using tnc::transfer::StorableName;
using tnc::transfer::StoredClosing;
using tnc::transfer::TemporaryName;
using tnc::transfer::ThanksClosing;
using tnc::transfer::TransferHeader;

namespace {
constexpr std::string_view Title = "A U T O   P I X   R E C E I V E";
constexpr int TemporaryTries = 100;

// The temporary file goes unless it was renamed into place: also when the program
// is ended in the middle of a transfer (a signal, the window closed), whose exit
// unwinds through the transfer. It stays open (and so marked in use) until then.
class TemporaryFile {
 public:
  TemporaryFile(const pc::FileSystem& files, std::string name, pc::RecordFile& file)
      : files_(files), name_(std::move(name)), file_(file) {}
  ~TemporaryFile() {
    if (!settled_) Remove();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Renames it to name, which it never replaces, with the permissions a new file
  // gets here; true when it is there whole.
  bool KeepAs(const std::string& name) {
    if (!file_.take_default_mode() || !pc::rename_new(files_, name_, name)) return false;
    settled_ = true;
    // A failed close may mean data not written: then the picture is not kept.
    if (file_.close()) return true;
    // Told as not kept either way; a file that cannot be removed is left for the operator.
    static_cast<void>(pc::remove_own_file(files_, name));
    return false;
  }
  // True once no file of its name is left.
  bool Remove() {
    settled_ = true;
    const bool gone = pc::remove_own_file(files_, name_);
    if (file_.is_open()) static_cast<void>(file_.close());  // removed already: nothing to lose
    return gone;
  }

 private:
  const pc::FileSystem& files_;
  std::string name_;
  pc::RecordFile& file_;
  bool settled_ = false;
};

std::string RightAligned(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%*d", width, value);
  return text;
}
}  // namespace

bool EnoughRoom(std::int64_t free_bytes, std::int32_t size) {
  return free_bytes < 0 || free_bytes >= size;
}

int RemoveStaleTemporaries(const pc::FileSystem& files) {
  std::vector<std::string> names;
  pc::visit_files(files, "~KRX????.TMP", 0, [&](const pc::DirEntry& entry, const std::string&) {
    if (IsTemporaryName(entry.name)) names.push_back(entry.name);
    return true;
  });
  int removed = 0;
  for (const std::string& name : names) removed += pc::remove_if_unused(files, name) ? 1 : 0;
  return removed;
}

void PictureReceiver::Reply(std::string_view text) {
  desk_.com.SendString(ControlLineBytes(text));
}

void PictureReceiver::SendPeerLine(std::string_view text) {
  desk_.com.SendString(ForOurTnc(text) + '\r');
}

void PictureReceiver::Write(std::string_view text) {
  desk_.console.write_line(text);
}

void PictureReceiver::EndInReceiveWindow(std::string_view final_line) {
  desk_.popup.PopupClose();
  desk_.split.EnterReceiveWindow();
  desk_.ReceiveWindowLine(final_line);
}

std::string PictureReceiver::CreateTemporary(std::string_view final_name) {
  // In the current directory, so the finished file is renamed, never copied, into place.
  for (int n = 0; n < TemporaryTries; ++n) {
    const std::string name = TemporaryName(n);
    // A picture announced under this very name could never be renamed onto it.
    if (pc::dos_names_equal(name, final_name)) continue;
    temporary_file_ = pc::RecordFile::create_temporary(desk_.files, name);
    if (temporary_file_.is_open()) return name;
  }
  return {};
}

void PictureReceiver::RefuseOverlongRequest(std::string_view held) {
  desk_.com.SendString(tnc::conv_line);
  const HeaderParse parse = ParseTransferHeader(held);
  Reply(parse.refusal.empty() ? BadNameReply : parse.refusal);
  desk_.keyboard.KeepWaiting();
}

void PictureReceiver::AutoReceive(std::string_view request_line) {
  desk_.com.SendString(tnc::conv_line);
  const HeaderParse parse = ParseTransferHeader(request_line);
  desk_.keyboard.KeepWaiting();
  if (!parse.refusal.empty()) {
    Reply(parse.refusal);
    return;
  }
  const TransferHeader& header = parse.header;
  // Stored only under a plain DOS name in the current directory; anything else
  // (a path, a device-like or empty name) could land where the sender should not reach.
  const std::optional<std::string> storable = StorableName(header.name);
  if (!storable && IsStationFile(DosCutName(PlainNamePart(header.name)))) {
    // The name is taken, by a file of the station's own (or one it may make).
    const std::string refused = DosCutName(PlainNamePart(header.name));
    Reply(ExistsReply);
    desk_.clock.WaitTicks(RefusalPauseTicks);
    SendPeerLine(std::string(DuplicateFollowUp) + refused);
    desk_.split.EnterReceiveWindow();
    desk_.ReceiveWindowLine("Refused " + ForOurTnc(refused) + ": the station's own file");
    return;
  }
  if (!storable) {
    Reply(BadNameReply);
    desk_.ReceiveWindowLine("File name refused: \"" + FittedName(PeerText(header.name), 58) + "\"");
    return;
  }
  const std::string& name = *storable;

  desk_.popup.PopupOpen({.row = 1, .column = 1}, {.row = 23, .column = 80}, Title,
                        desk_.screen.LoAttr());
  Write(" Request to open filename " + name + " ...");
  Write(" File contains " + FittedName(PeerText(header.size_text), 40) + " bytes ...");
  Write(" Which will be sent in " + FittedName(PeerText(header.block_count_text), 40) + " blocks.");

  // Any entry of that name in any letter case counts, a symbolic link too.
  if (pc::name_taken(desk_.files, name)) {
    Write(" File already exists.... Aborting...");
    Reply(ExistsReply);
    desk_.clock.WaitTicks(RefusalPauseTicks);
    desk_.popup.PopupClose();
    SendPeerLine(std::string(DuplicateFollowUp) + name);
    desk_.split.EnterReceiveWindow();
    desk_.ReceiveWindowLine("Dupe filename " + ForOurTnc(name));
    return;
  }
  if (desk_.video.mode() == pc::video_mode::mono80) {
    Write(" Unable to receive picture to screen on Monochrome Monitor.");
    Write(" Sending Abort Sequence...");
    Reply(MonochromeReply);
    desk_.clock.WaitTicks(RefusalPauseTicks);
    EndInReceiveWindow("Cannot receive pix on MonoChrome Monitor.");
    return;
  }
  const std::int32_t size = ParseSize(header.size_text);
  const std::optional<std::int16_t> block_count = ParseBlockCount(header.block_count_text);
  if (!block_count) {
    Reply(InvalidCountReply);
    Write(" Block count was invalid... Aborting...");
    desk_.clock.WaitTicks(RefusalPauseTicks);
    desk_.popup.PopupClose();
    SendPeerLine(std::string(InvalidCountFollowUp) + header.block_count_text);
    desk_.split.EnterReceiveWindow();
    desk_.ReceiveWindowLine("Invalid block count " + ForOurTnc(header.block_count_text));
    return;
  }
  const char drive = desk_.files.current_drive();
  if (!EnoughRoom(desk_.files.free_space(drive), size)) {
    Reply(NoRoomReply);
    Write(" Not enough room on disk... Aborting...");
    desk_.clock.WaitTicks(RefusalPauseTicks);
    desk_.popup.PopupClose();
    const std::string free_text = std::to_string(desk_.files.free_space(drive));
    desk_.com.SendString("\r" + std::string(NoRoomFollowUp) + "\r");
    desk_.com.SendString(free_text + std::string(BytesAvailableFollowUp) + "\r");
    desk_.split.EnterReceiveWindow();
    desk_.ReceiveWindowLine("Not enough room on disk " + free_text);
    return;
  }
  // The picture is written under a temporary name and renamed when it is complete,
  // so no half picture ever stands under the announced name.
  const std::string temporary = CreateTemporary(name);
  if (temporary.empty()) {
    Write(" Unable to create the file... Aborting...");
    Reply(BadNameReply);
    desk_.clock.WaitTicks(RefusalPauseTicks);
    EndInReceiveWindow("Cannot create file " + name);
    return;
  }

  TemporaryFile picture_file(desk_.files, temporary, temporary_file_);
  std::int32_t bytes_received = 0;
  bool stored = TakePicture(name, size, *block_count, bytes_received);
  if (stored) stored = picture_file.KeepAs(name);
  const bool removed = stored || picture_file.Remove();
  if (AbortReceived) {
    if (desk_.keyboard.OperatorContinue() && !line_lost_)
      Write(" Transfer ABORTED from other end...");
    if (user_abort_) Write(" Transfer aborted from this end...");
  } else if (!stored) {
    Write(" Unable to store the file... Aborting...");
  } else {
    Write(" File captured and saved to disk...");
    Write(" " + std::to_string(bytes_received) + " bytes received...");
  }

  Write(" Going back to Converse Mode.......");
  desk_.keyboard.KeepWaiting();
  modes_.ReturnToConverseMode();
  desk_.clock.WaitTicks(AfterConverseTicks);
  desk_.com.FlushReceive();
  if (line_lost_) {
    // Nobody to tell: a port that came back has a TNC behind it that is in no
    // connection, where the lines would be taken as commands.
  } else if (stored) {
    SendPeerLine(name + std::string(StoredClosing));
    SendPeerLine(ThanksClosing);
  } else {
    SendPeerLine(AbortClosing);
    if (removed) SendPeerLine(RemovedClosing);
  }
  desk_.popup.PopupClose();
  desk_.split.EnterReceiveWindow();
  desk_.split.WriteLine();
  std::string final_line = "File aborted and removed from disk...";
  if (!removed) final_line = "File aborted; " + temporary + " could not be removed";
  if (stored) {
    final_line = std::to_string(bytes_received) + " bytes received to " + name;
    // Blocks with checksum errors were kept: the picture is not a clean capture.
    if (ChecksumErrors > 0) final_line += ", " + std::to_string(ChecksumErrors) + " bad blocks";
  }
  desk_.ReceiveWindowLine(final_line);
  desk_.screen.CursorNormal();
  desk_.keyboard.KeepWaiting();
}

bool PictureReceiver::TakePicture(const std::string& name, std::int32_t size,
                                  std::int16_t block_count, std::int32_t& bytes_received) {
  ScreenKit& screen = desk_.screen;
  picture::PictureSpan pix = desk_.PixBuffer();
  desk_.walk.Restart();
  std::fill(pix.begin(), pix.end(), std::uint8_t{0});
  transfer_losses_ = desk_.com.LineLosses();
  Reply(AcceptReply);
  Write(" Going to Transparent Mode to Receive File " + name);
  // The sender switches as soon as it sees the acceptance: blocks that arrive
  // before the switch here is over must not be thrown away with the TNC's echo.
  modes_.EnterTransparentMode(true);
  Write(" In transparent Mode now...");

  std::int16_t blocks_received = 0;
  ChecksumErrors = 0;
  user_abort_ = false;
  line_lost_ = false;
  desk_.popup.PopupOpen({.row = 10, .column = 20}, {.row = 14, .column = 60}, name,
                        screen.LoAttr());
  screen.CursorHide();
  desk_.keyboard.KeepWaiting();
  screen.WriteAt({.row = 12, .column = 22}, "   0 Blocks of ", true);
  screen.WriteAt(pc::at_cursor, RightAligned(block_count, 4) + " Received.", true);
  AbortReceived = false;
  // Knowing where each block belongs, a damaged frame costs only its own block.
  reader_.Begin(BlockPlan::For(size, block_count));
  desk_.graphics.GraphicsFourColour();

  while (blocks_received < block_count && !AbortReceived && desk_.keyboard.OperatorContinue()) {
    const bool complete = ReceiveBlock(static_cast<std::int16_t>(blocks_received + 1));
    desk_.com.HoldReceive();
    if (complete) {
      PlaceBlock(Block, desk_.walk, pix, desk_.video.cga_page());
      ++blocks_received;
      if (!reader_.Lost()) bytes_received += Block.length;
    }
    std::uint8_t last_key = 0;
    while (desk_.console.key_pressed()) last_key = desk_.console.read_key();
    if (last_key == ascii::Esc) desk_.keyboard.StopWaiting();
    // Once the last block is in, the picture is whole whatever the port does next.
    if (blocks_received < block_count && desk_.com.LostSince(transfer_losses_)) line_lost_ = true;
    if (line_lost_) {
      // No abort text can reach the other end, and no block will come.
      AbortReceived = true;
    } else if (!desk_.keyboard.OperatorContinue()) {
      AbortReceived = true;
      user_abort_ = true;
      // Whole, its last carriage return included, with the send that waits for CTS.
      desk_.com.SendString(ReceiverAbortText);
      desk_.clock.WaitTicks(AbortPauseTicks);
    }
  }

  desk_.graphics.GraphicsOff();
  desk_.timing.clock.delay_ms(50);
  desk_.popup.PopupClose();

  // Closed once it has its place, so that it is marked in use until then.
  const bool written = temporary_file_.write_record(pix);
  return written && !AbortReceived;
}

bool PictureReceiver::ReceiveBlock(std::int16_t block_number) {
  bool complete = reader_.Next();
  while (!complete && desk_.keyboard.OperatorContinue()) {
    bool found = false;
    if (desk_.com.CharAvailable()) {
      complete = reader_.Push(desk_.com.GetChar());
      found = true;
    } else if (desk_.console.key_pressed()) {
      desk_.keyboard.OperatorInterrupt();
    } else if (desk_.com.LostSince(transfer_losses_)) {
      line_lost_ = true;  // a lost port brings no more bytes
      break;
    }
    if (!complete) desk_.timing.idle.poll(found);
  }
  Block = reader_.Block();
  if (!complete) return false;
  if (Block.HoldsAbort()) {
    AbortReceived = true;
  } else if (!reader_.ChecksumGood()) {
    ++ChecksumErrors;
    desk_.screen.WriteAt({.row = 23, .column = 2}, " Check sum error in block ", true);
    desk_.screen.WriteAt(pc::at_cursor, std::to_string(block_number), true);
  }
  return true;
}

}  // namespace kestra
