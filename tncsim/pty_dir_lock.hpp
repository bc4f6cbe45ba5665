#pragma once
// Holds the pty directory for one tncsim: an flock on ".lock" inside it, taken
// before any link there is touched, so that a second tncsim on the same
// directory fails without removing the first one's links. The lock file stays
// (removing it would let two runs each lock a different file of the same name).

#include <memory>
#include <string>

namespace tncsim {

class PtyDirLock {
 public:
  struct Result {
    std::unique_ptr<PtyDirLock> lock;  // empty: error says why
    std::string error;
  };
  // Creates the directory when missing.
  static Result take(const std::string& directory);
  ~PtyDirLock();
  PtyDirLock(const PtyDirLock&) = delete;
  PtyDirLock& operator=(const PtyDirLock&) = delete;

 private:
  explicit PtyDirLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tncsim
