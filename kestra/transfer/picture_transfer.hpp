#pragma once
// The automatic picture transfer as one piece for the program object to own:
// the receiver the converse loop hands request lines to, and the sender of Alt-F1.
// The receiver paints through pix mode's own graphics switches.

#include "kestra/files/file_selector.hpp"
#include "kestra/pix/pix_graphics.hpp"
#include "kestra/pix/scan_position.hpp"
#include "kestra/transfer/picture_receiver.hpp"
#include "kestra/transfer/picture_sender.hpp"
#include "kestra/transfer/transfer_desk.hpp"

namespace kestra {

class PictureTransfer {
 public:
  PictureTransfer(const TerminalDesk& terminal, PixModeStart& pix, PixGraphics& graphics,
                  FileSelector& selector)
      : desk_{terminal, pix, walk_, graphics}, receiver_(desk_), sender_(desk_, selector) {}
  PictureTransfer(const PictureTransfer&) = delete;
  PictureTransfer& operator=(const PictureTransfer&) = delete;

  PictureReceiver& Receiver() { return receiver_; }
  PictureSender& Sender() { return sender_; }

 private:
  ScanPosition walk_;
  TransferDesk desk_;
  PictureReceiver receiver_;
  PictureSender sender_;
};

}  // namespace kestra
