#pragma once
// A temporary directory for one test, removed with everything in it (also what
// a test made unreadable).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "station_tmp_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a name in the directory (dir / "NAME" says the same).
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }

  void write(const std::string& name, std::size_t size_bytes, char fill = 'x') const {
    std::ofstream(file(name), std::ios::binary) << std::string(size_bytes, fill);
  }
  void make_dir(const std::string& name) const { std::filesystem::create_directories(file(name)); }
  // Names in the directory, sorted, so a test sees leftovers such as temporary files.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
  }

 private:
  std::string path_;
};

// Root reads and writes whatever the permissions say.
inline bool running_as_root() {
  return ::geteuid() == 0;
}

}  // namespace testing_support
