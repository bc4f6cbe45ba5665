#pragma once
// Keeps a line that is opened again and again (a reconnect) on the pty the
// operator meant. A pty that went away never comes back: the kernel gives its
// number to the next pty made, which may be a new terminal window. So a pty is
// taken only when no session has it as its terminal, and, once a pty reached
// through a link was lost (or the link led nowhere), only after its link was
// made anew by the pty's new owner. Real devices (ttyS, ttyUSB, by-id links)
// are not the guard's business: they come back under their names as they were.

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

#include "pc/serial/serial_line.hpp"

namespace pc {

// Unix 98 pty terminal ends (/dev/pts/N).
[[nodiscard]] bool is_pty_device(dev_t device);

// A session whose controlling terminal is the device, among the processes /proc
// shows; nullopt when there is none.
std::optional<pid_t> session_with_terminal(dev_t device);

class PtyGuard {
 public:
  explicit PtyGuard(std::string path) : path_(std::move(path)) {}

  // fd was just opened from the path, before anything was done to it: why it
  // must not be used (a result without a line), or an empty error.
  SerialOpenResult vet(int fd);
  // The descriptor vet passed is now the line's.
  void taken();
  // The path could not be opened: a link to nothing stays suspect.
  void open_failed();

  // The last link on the way to the device: its identity and where it leads.
  struct LinkStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::string target;
    bool operator==(const LinkStamp& other) const;
  };

 private:
  const std::string path_;
  // The link whose pty was taken (and so, once lost, is gone), or that led nowhere.
  std::optional<LinkStamp> spent_link_;
  // What vet passed, until taken.
  std::optional<LinkStamp> vetted_link_;
  bool vetted_direct_ = false;
  // A pty named without a link was taken: any pty there later is another.
  bool direct_pty_taken_ = false;
};

}  // namespace pc
