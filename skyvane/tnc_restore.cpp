#include "skyvane/tnc_restore.hpp"

#include "pc/posix/quit_signal.hpp"
#include "tnc/tnc_commands.hpp"

namespace skyvane {

TncRestore::~TncRestore() {
  const pc::quit_signal::Deferred finish_first;
  // Runs while an exception may be on its way out: a failure here must not end
  // the program on the spot, and the port's own restore still follows.
  try {
    // Whether the prompts come is not looked at: the restore goes on either way.
    port_.PortPutChar(tnc::carriage_return);
    static_cast<void>(dialogue_.WaitForText(tnc::prompt));
    bios_.PlaceCursor({.row = 22, .column = 0});
    if (saved_max_users_) {
      dialogue_.SendCommandLine(*saved_max_users_);
      static_cast<void>(dialogue_.WaitForText(tnc::prompt));
    }
    port_.PortPutChar(tnc::carriage_return);
  } catch (...) {
  }
}

}  // namespace skyvane
