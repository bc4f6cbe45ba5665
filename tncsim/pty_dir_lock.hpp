#pragma once
// Holds the pty directory for one tncsim: an flock on ".lock" inside it, taken
// before any link there is touched, so that a second tncsim on the same
// directory fails without removing the first one's links. The lock file stays
// (removing it would let two runs each lock a different file of the same name).

#include <memory>
#include <string>

#include "base/result.hpp"

namespace tncsim {

class PtyDirLock {
 public:
  // Creates the directory when missing.
  static base::Result<std::unique_ptr<PtyDirLock>> take(const std::string& directory);
  ~PtyDirLock();
  PtyDirLock(const PtyDirLock&) = delete;
  PtyDirLock& operator=(const PtyDirLock&) = delete;

 private:
  explicit PtyDirLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tncsim
