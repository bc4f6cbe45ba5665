/*
 * Checks writing and reading of whole files against real files, links, pipes and devices. Each
 * test works in its own temporary folder and compares both the bytes that arrive and the names
 * left in the folder, so a leftover temporary file fails it. Two tests point the process's
 * standard output elsewhere and put it back before they check anything.
 */
#include "image/whole_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "tests/picture/picture_fixtures.hpp"

namespace image {
namespace {

using testing_support::TempDir;

// Reads until end of file. On a pipe that means waiting until the writer has closed its end. A
// file that can't be opened gives an empty string, so a missing file and an empty one look the
// same here.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WholeFile, ANewFileNeverReplacesOneThatIsThere) {
  TempDir dir;
  const std::string path = dir.file("WEFAX001.PNG");
  const std::vector<std::uint8_t> first{'o', 'n', 'e'}, second{'t', 'w', 'o'};
  EXPECT_EQ(write_new_file_whole(path, first), 0);
  // The result is 0 or an errno value, and an existing name is reported as EEXIST with its
  // contents untouched.
  EXPECT_EQ(write_new_file_whole(path, second), EEXIST);
  EXPECT_EQ(contents(path), "one");
  // Neither write leaves its temporary file behind.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WEFAX001.PNG"});
  EXPECT_EQ(write_new_file_whole(dir.file("no/such/folder"), first), ENOENT);
}

std::string file_kind(const std::string& path) {
  struct stat status {};
  // lstat looks at the name itself and doesn't follow it, which is how a link is told from the
  // file it points to.
  if (::lstat(path.c_str(), &status) != 0) return "missing";
  if (S_ISLNK(status.st_mode)) return "link";
  if (S_ISFIFO(status.st_mode)) return "fifo";
  if (S_ISCHR(status.st_mode)) return "device";
  return S_ISREG(status.st_mode) ? "file" : "other";
}

// Where the bytes land for each kind of target, and that the target is still
// what it was: only regular files are replaced (through their links).
TEST(WholeFile, WritesIntoWhatIsNotARegularFileAndReplacesRegularOnes) {
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  {
    TempDir dir;
    const std::string path = dir.file("plain");
    std::ofstream(path) << "old contents";
    const auto written = write_file_whole(path, bytes);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(file_kind(path), "file");
  }
  {
    TempDir dir;
    const std::string target = dir.file("target"), link = dir.file("link");
    std::ofstream(target) << "old";
    std::filesystem::create_symlink(target, link);
    const auto written = write_file_whole(link, bytes);
    ASSERT_TRUE(written) << written.error();
    // Had the write replaced the name it was given, the link would now be a regular file and the
    // target would still say "old".
    EXPECT_EQ(file_kind(link), "link");
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link", "target"}));
  }
  {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe waits for the other end, so the reader needs its own thread. The async policy
    // starts it at once, whereas a deferred call would run only at get(), after the write it has
    // to serve.
    auto reader = std::async(std::launch::async, [&] { return contents(fifo); });
    const auto written = write_file_whole(fifo, bytes);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(reader.get(), "new");
    EXPECT_EQ(file_kind(fifo), "fifo");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"fifo"});
  }
  {
    // A link to a device, as /dev/stdout is: the device is written, the link stays.
    TempDir dir;
    const std::string link = dir.file("null");
    std::filesystem::create_symlink("/dev/null", link);
    const auto written = write_file_whole(link, bytes);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(file_kind(link), "link");
    EXPECT_EQ(file_kind("/dev/null"), "device");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"null"});
  }
}

TEST(WholeFile, DashIsStandardOutput) {
  TempDir dir;
  const std::string captured = dir.file("captured");
  // Keeps a second descriptor for the real standard output, so that it can be put back after the
  // write.
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDOUT_FILENO);
  const std::vector<std::uint8_t> bytes{'o', 'u', 't'};
  const auto written = write_file_whole("-", bytes);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  // The checks come after standard output is restored, since a failure message printed earlier
  // would go into the captured file.
  EXPECT_TRUE(written) << written.error();
  EXPECT_EQ(contents(captured), "out");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"captured"});
}

TEST(WholeFile, SameFileSeesThroughLinksAndStandardOutput) {
  TempDir dir;
  const std::string file = dir.file("in"), link = dir.file("link"), other = dir.file("other");
  std::ofstream(file) << "x";
  std::ofstream(other) << "y";
  std::filesystem::create_symlink(file, link);
  EXPECT_TRUE(is_same_file(file, link));
  EXPECT_TRUE(is_same_file(file, file));
  EXPECT_FALSE(is_same_file(file, other));
  // A path that doesn't exist is the same as nothing, and asking about it is no error.
  EXPECT_FALSE(is_same_file(file, dir.file("missing")));
  // Standard output sent into the input file.
  const int saved = ::dup(STDOUT_FILENO);
  // Opened for appending and without truncation, so the input keeps its contents while standard
  // output points at it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
  ::dup2(fd, STDOUT_FILENO);
  // The answer is kept and checked further down, when test output goes to its usual place again.
  const bool onto_input = is_same_file(file, "-");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fd);
  EXPECT_TRUE(onto_input);
}

TEST(WholeFile, InputsAboveTheLimitAreRefused) {
  TempDir dir;
  const std::string small = dir.file("small");
  std::ofstream(small) << "0123456789";
  struct Case {
    std::string path;
    std::size_t limit;
    bool read;
  };
  // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9. The last case
  // shows that a device which ends at once is read as an empty file, without an error.
  const Case cases[] = {
      {small, 10, true},
      {small, 9, false},
      // A device that never ends is cut off at the limit, not read until memory runs out.
      {"/dev/zero", 1 << 20, false},
      {"/dev/null", 1 << 20, true},
  };
  for (const Case& c : cases) {
    const auto bytes = read_file_whole(c.path, c.limit);
    EXPECT_EQ(bytes.has_value(), c.read) << c.path << " " << c.limit;
    if (!c.read) {
      EXPECT_NE(bytes.error().find(c.path + ": larger than"), std::string::npos) << bytes.error();
    }
  }
  const auto bytes = read_file_whole(small);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0123456789");
  EXPECT_FALSE(read_file_whole(dir.file("missing")));
}

}  // namespace
}  // namespace image
