#pragma once
// Things other than an ordinary file standing under a name a program opens: a
// FIFO nobody reads, a link to a device, a loop of links, a folder. A program
// that opens a FIFO for writing waits until someone reads it; FifoRelease ends
// such a wait after a deadline, so a faulty program fails its test instead of
// hanging it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

enum class FileKind { fifo, device_link, link_loop, folder };

struct FileKindCase {
  FileKind kind;
  const char* what;
};

inline std::vector<FileKindCase> SpecialFileKinds() {
  return {{FileKind::fifo, "a FIFO"},
          {FileKind::device_link, "a link to /dev/null"},
          {FileKind::link_loop, "a loop of links"},
          {FileKind::folder, "a folder"}};
}

// Makes path that kind of thing; false when it could not be made.
inline bool MakeFileKind(const std::string& path, FileKind kind) {
  std::error_code error;
  switch (kind) {
    case FileKind::fifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case FileKind::device_link:
      std::filesystem::create_symlink("/dev/null", path, error);
      return !error;
    case FileKind::link_loop:
      std::filesystem::create_symlink(std::filesystem::path(path).filename(), path, error);
      return !error;
    case FileKind::folder:
      return std::filesystem::create_directory(path, error);
  }
  return false;
}

// What stands at path, links not followed.
inline std::string KindAt(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "nothing";
  if (S_ISLNK(status.st_mode)) return "link";
  if (S_ISFIFO(status.st_mode)) return "fifo";
  if (S_ISDIR(status.st_mode)) return "folder";
  return S_ISREG(status.st_mode) ? "file" : "other";
}

inline std::string KindOf(FileKind kind) {
  switch (kind) {
    case FileKind::fifo:
      return "fifo";
    case FileKind::device_link:
    case FileKind::link_loop:
      return "link";
    case FileKind::folder:
      return "folder";
  }
  return "";
}

// Opens the read end of a FIFO once the deadline has passed, which lets a
// writer stuck in its open go on; Released() says whether that was needed.
class FifoRelease {
 public:
  explicit FifoRelease(std::string path, std::chrono::seconds deadline = std::chrono::seconds(30))
      : path_(std::move(path)), thread_([this, deadline] {
          std::unique_lock lock(mutex_);
          if (done_cv_.wait_for(lock, deadline, [this] { return done_; })) return;
          released_ = true;
          reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }) {}
  ~FifoRelease() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
    if (reader_ >= 0) ::close(reader_);
  }
  FifoRelease(const FifoRelease&) = delete;
  FifoRelease& operator=(const FifoRelease&) = delete;

  bool Released() const {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  std::string path_;
  mutable std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool released_ = false;
  int reader_ = -1;
  std::thread thread_;
};

}  // namespace testing_support
