/*
 * Loads a picked picture into the shared buffer, offers it to the other station and sends it in
 * framed blocks. AutoSend drives the run: LoadPicture fills the buffer and restarts the walk,
 * Negotiate waits for the answer to the request, and SendPicture takes bytes from the walk into
 * Block until the image is out. The keyboard path's waiting state is the common stop signal: an
 * operator's stop, a remote abort and a lost port all end up there, and OperatorContinue then
 * holds back further blocks. KeepWaiting must therefore clear it before another exchange begins.
 */
#include "kestra/transfer/picture_sender.hpp"

#include "kestra/transfer/picture_walk.hpp"
#include "kestra/transfer/pop_up_text.hpp"
#include "kestra/transfer/send_as_name.hpp"
#include "pc/dos/record_file.hpp"
#include "tnc/tnc_commands.hpp"
#include "tnc/transfer/transfer_header.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace kestra {

using tnc::transfer::AbortMark;
using tnc::transfer::AcceptChar;
using tnc::transfer::ForOurTnc;
using tnc::transfer::FrameBlock;
using tnc::transfer::PictureHeader;
using tnc::transfer::RefuseChar;
using tnc::transfer::SenderAbortText;
using tnc::transfer::TransferHeader;

namespace {
constexpr std::string_view Title = "A U T O   P I X   F I L E   X F E R";

// The file's own name, without the drive and directory the selector may add: the
// name announced to the other station is never a path (nor holds a backslash).
std::string PlainName(const std::string& file_name) {
  // The cut falls after the last of the three separators, so "A:PICS\CAT.PIX" and "A:CAT.PIX" both
  // give "CAT.PIX".
  const std::size_t cut = file_name.find_last_of(":/\\");
  return cut == std::string::npos ? file_name : file_name.substr(cut + 1);
}
}  // namespace

void PictureSender::Write(std::string_view text) {
  desk_.console.write_line(text);
}

// The key is looked at after the block has gone out, so a frame is not broken off here; a stop
// given at the prompt takes effect at the next OperatorContinue test.
void PictureSender::SendBlock() {
  if (desk_.keyboard.OperatorContinue()) desk_.SendWatching(FrameBlock(Block));
  if (desk_.console.key_pressed()) desk_.keyboard.OperatorInterrupt();
}

// Restart puts the walk at byte 0, where NextPictureByte must begin. A file that cannot be opened
// or does not fill the whole record gives false.
bool PictureSender::LoadPicture(const std::string& file_name) {
  desk_.walk.Restart();
  pc::RecordFile file = pc::RecordFile::open_existing(desk_.files, file_name);
  const bool read = file.is_open() && file.read_record(desk_.PixBuffer());
  static_cast<void>(file.close());  // read only: what matters is whether it was whole
  return read;
}

void PictureSender::AutoSend() {
  ScreenKit& screen = desk_.screen;
  KeyboardPath& keyboard = desk_.keyboard;
  desk_.SendWatching(tnc::conv_line);

  desk_.popup.PopupOpen(PopupWindow::FullPage, PopupWindow::FullPage, "", screen.LoAttr());
  desk_.console.window(pc::screen_top_left, pc::screen_bottom_right);
  selector_.SelectPurpose = SelectPurposeSend;
  const std::string file_name = selector_.SelectFile();
  if (file_name.empty()) {
    desk_.popup.PopupClose();
    screen.CursorNormal();
    desk_.split.EnterReceiveWindow();
    return;
  }
  // Read before the request goes out, so the other station is not asked to accept a picture that
  // cannot be supplied.
  if (!LoadPicture(file_name)) {
    desk_.popup.PopupClose();
    screen.CursorNormal();
    desk_.split.EnterReceiveWindow();
    desk_.ReceiveWindowLine("Transfer abort - File not big enough to be a pix.");
    return;
  }
  keyboard.KeepWaiting();
  const TransferHeader size_and_count = PictureHeader("");

  desk_.popup.PopupOpen({.row = 10, .column = 20}, {.row = 16, .column = 60}, "", screen.LoAttr());
  // The name offered is one the other station stores as it is; the local name
  // shown above it is cut to the pop-up's width.
  SendAsName = ProposedSendAsName(file_name);
  // The label takes 22 columns and the name at most 16, so the text ends in column 59, inside the
  // pop-up's edge at 60.
  screen.WriteAt({.row = 12, .column = 22},
                 "Getting ready to send " + FittedName(PlainName(file_name), 16), false);
  screen.WriteAt({.row = 14, .column = 22}, "Send fild as : ", true);
  editor_.EditField(SendAsField, SendAsName,
                    FieldOptions{}.With(FieldOptions::UpperCase).With(FieldOptions::NoBackslash));
  // Two pop-ups are open by now, the name box and the full page beneath it; the earlier returns
  // had just the page to close.
  desk_.popup.PopupClose();
  desk_.popup.PopupClose();
  keyboard.KeepWaiting();
  screen.CursorNormal();
  // Emptying the field withdraws the transfer before any request is sent.
  if (SendAsName.empty()) {
    desk_.split.EnterReceiveWindow();
    return;
  }

  screen.CursorHide();
  desk_.popup.PopupOpen({.row = 1, .column = 1}, {.row = 25, .column = 80}, Title, screen.LoAttr());
  TransferHeader header = size_and_count;
  header.name = SendAsName;
  desk_.console.write(" Sending Request Header ... ");
  Write(header.Text());
  desk_.SendWatching(header.Bytes());

  // Negotiate has already closed the pop-up and gone back to the receive window on a refusal;
  // doing it again here would close one too many.
  if (!Negotiate()) return;

  const bool completed = SendPicture(file_name);
  Write(" Waiting for xmit buffer to drain...");
  Write(" Before Returning to Converse Mode...");
  // Aborted transfers come this way too. The flush follows the wait so that bytes arriving during
  // the mode change are discarded as well.
  modes_.ReturnToConverseMode();
  desk_.clock.WaitTicks(AfterConverseTicks);
  desk_.com.FlushReceive();
  Write(" Back in Converse Mode...");

  desk_.popup.PopupClose();
  desk_.split.EnterReceiveWindow();
  desk_.split.WriteLine();
  desk_.ReceiveWindowLine(file_name + (completed ? " has been sent." : " Aborted."));
  keyboard.KeepWaiting();
}

// Reads lines until one carries an accept or refuse character in third place; other lines are
// shown as invalid and the wait goes on.
bool PictureSender::Negotiate() {
  KeyboardPath& keyboard = desk_.keyboard;
  desk_.console.write(" Waiting for response from other end ... ");
  for (;;) {
    std::string reply = modes_.WaitForControlLine();
    // An operator's stop, or a line of two characters or fewer with its carriage return counted,
    // is handled as a refusal, which also keeps reply[2] within the line.
    const char role = keyboard.OperatorContinue() && reply.size() > 2 ? reply[2] : RefuseChar;
    // Shown without its carriage return, which would only move the cursor back.
    if (!reply.empty() && reply.back() == '\r') reply.pop_back();
    if (role == AcceptChar) {
      Write("ACK");
      Write(" " + ForOurTnc(reply));
      return true;
    }
    if (role == RefuseChar) {
      Write("NAK");
      desk_.screen.CursorNormal();
      desk_.popup.PopupClose();
      keyboard.KeepWaiting();
      desk_.split.EnterReceiveWindow();
      desk_.ReceiveWindowLine(ForOurTnc(reply));
      return false;
    }
    Write(PeerText(std::string(1, role)) + " invalid response.");
    Write(" " + ForOurTnc(reply));
  }
}

// Both counts only grow during a transfer, so a new number covers the old one without blanking.
void PictureSender::ShowCounts(long bytes_out, int blocks_out) {
  desk_.screen.WriteAt({.row = 12, .column = 22}, "Bytes Out : ", true);
  desk_.screen.WriteAt(pc::at_cursor, std::to_string(bytes_out), true);
  desk_.screen.WriteAt({.row = 12, .column = 42}, "Blocks Out : ", true);
  desk_.screen.WriteAt(pc::at_cursor, std::to_string(blocks_out), true);
}

bool PictureSender::SendPicture(const std::string& file_name) {
  ScreenKit& screen = desk_.screen;
  KeyboardPath& keyboard = desk_.keyboard;
  ComPort& com = desk_.com;
  const picture::PictureSpan pix = desk_.PixBuffer();

  std::string watch_line;
  // Noted before the mode change, so a port lost during the switch counts as well.
  const std::uint32_t losses = com.LineLosses();
  Write(" Going to transparent mode...");
  modes_.EnterTransparentMode();
  Write(" Now in TRANSPARENT MODE...");

  Block.length = 0;
  desk_.popup.PopupOpen({.row = 10, .column = 20}, {.row = 14, .column = 60},
                        "Sending File " + file_name, screen.LoAttr());
  long bytes_out = 0;
  int blocks_out = 0;
  screen.CursorHide();
  com.FlushReceive();
  other_end_abort_ = false;
  bool done = false;
  // Blocks for a port that went away would be dropped unsent, and a transfer
  // that only seemed to go out would be reported as sent.
  bool line_lost = false;
  while (keyboard.OperatorContinue() && !done) {
    if (com.LostSince(losses)) {
      line_lost = true;
      break;
    }
    // done arrives together with the last image byte, which must still be appended before the loop
    // ends.
    const PictureByte next = NextPictureByte(desk_.walk, pix);
    done = next.done;
    Block.Append(next.byte);
    if (Block.length == TransferHeader::BlockData) {
      bytes_out += Block.length;
      SendBlock();
      Block.length = 0;
      ++blocks_out;
      ShowCounts(bytes_out, blocks_out);
    }
    if (com.UnreadCount() > 0) {
      screen.WriteAt({.row = 20, .column = 23}, " Something detected from user...", false);
      std::uint8_t c = com.GetChar();
      if (watch_line.size() < WatchLineCapacity) watch_line.push_back(static_cast<char>(c));
      screen.WriteAt({.row = 25, .column = 2}, watch_line, false);
      // Eighty characters without a carriage return are examined as if one had come, so an abort
      // mark in unbroken text is still found.
      if (watch_line.size() >= WatchLineExamineAt) c = tnc::carriage_return;
      if (c == tnc::carriage_return) {
        if (watch_line.find(AbortMark) != std::string::npos) {
          Write(" Abort from other end...");
          keyboard.StopWaiting();
          other_end_abort_ = true;
        }
        watch_line.clear();
      }
    }
  }
  // Catches a loss since the loop's last check, before the closing block is sent.
  line_lost = line_lost || com.LostSince(losses);
  if (line_lost) keyboard.StopWaiting();
  // The image's last, partly filled block also carries the colour and palette bytes, in this
  // order: PlaceBlock stores what follows the image one byte after another from offset 8000.
  if (Block.length > 0 && keyboard.OperatorContinue()) {
    Block.Append(pix[picture::colour_byte]);
    Block.Append(pix[picture::palette_byte]);
    bytes_out += Block.length;
    SendBlock();
    ++blocks_out;
    ShowCounts(bytes_out, blocks_out);
    // Its bytes were dropped if the port went away under it.
    if (com.LostSince(losses)) {
      line_lost = true;
      keyboard.StopWaiting();
    }
  }
  // Only an operator's stop is announced; the other end knows of its own abort, and a lost port
  // carries nothing. SendBlock sends nothing while stopped, hence KeepWaiting before it and
  // StopWaiting after it, so that the result stays false.
  if (!keyboard.OperatorContinue() && !other_end_abort_ && !line_lost) {
    keyboard.KeepWaiting();
    Block.Assign(SenderAbortText);
    screen.WriteAt({.row = 22, .column = 15}, "Sending abort sequence to other end standby...",
                   false);
    SendBlock();
    desk_.clock.WaitTicks(AbortPauseTicks);
    keyboard.StopWaiting();
  }
  desk_.popup.PopupClose();
  screen.CursorNormal();
  const bool completed = keyboard.OperatorContinue();
  if (completed) Write(" " + std::to_string(blocks_out) + " blocks sent.");
  if (other_end_abort_) Write(" Transfer aborted from other end...");
  return completed;
}

}  // namespace kestra
