#pragma once
// The UUCP lock file that other serial programs look for: LCK..NAME in the lock
// directory, holding the owner's process id. A file whose process is gone is
// stale and taken over.

#include <string>
#include <vector>

namespace pc {

// Where lock files live, the first existing and writable one is used.
inline const std::vector<std::string> default_lock_dirs = {"/var/lock", "/run/lock"};

class UucpLock {
 public:
  enum class Outcome { taken, in_use, no_lock_dir };

  // Takes the lock for the device (symbolic links resolved, so two names of one
  // device share it). Without a writable lock directory nothing is taken.
  Outcome acquire(const std::string& device_path,
                  const std::vector<std::string>& dirs = default_lock_dirs);
  // Removes the file this object made; nothing when it made none.
  void release();
  ~UucpLock() { release(); }
  UucpLock() = default;
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // The file made, empty when none.
  const std::string& path() const { return path_; }
  // The lock file name for a device: "LCK..ttyUSB0", "LCK..pts_3".
  static std::string file_name(const std::string& device_path);

 private:
  std::string path_;
};

}  // namespace pc
