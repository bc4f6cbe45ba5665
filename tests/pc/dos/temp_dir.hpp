/*
 * Gives a test a fresh directory of its own with helpers to fill it, and clears it away when the
 * object leaves scope.
 */
#pragma once
// A temporary directory for one test, removed with everything in it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pc {

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the unique name over the six X's in place, so it needs a mutable string that
    // ends in them.
    std::string pattern = (std::filesystem::temp_directory_path() / "pc_dos_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    // A test may have taken away the owner's rights to this directory, and remove_all could not
    // empty it then. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, std::size_t size_bytes, char fill = 'x') const {
    std::ofstream(*this / name, std::ios::binary) << std::string(size_bytes, fill);
  }
  void make_dir(const std::string& name) const {
    std::filesystem::create_directories(*this / name);
  }

 private:
  std::string path_;
};

inline bool running_as_root() {
  return ::geteuid() == 0;
}

}  // namespace pc
