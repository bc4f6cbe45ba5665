/*
 * Checks reading and writing of picture files on a real file system, inside a temporary directory.
 * Reading must deliver the first 16384 bytes or fail with a message that starts with the path,
 * leaving the buffer alone when the file is too short. Writing must replace the target as a whole:
 * the tests compare the file's bytes and also list the directory, so a leftover temporary file
 * shows. Failures are provoked with a missing directory, a folder in the way and a limit on file
 * size.
 */
#include "picture/picture_file.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "tests/picture/picture_fixtures.hpp"

namespace picture {
namespace {

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

// Neighbouring bytes differ by 7 modulo 256, so a shifted or partly copied picture does not
// compare equal; the pattern repeats only after 256 bytes.
PictureBytes numbered_picture() {
  PictureBytes picture{};
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  return picture;
}

TEST(PictureFile, ReadsTheFirst16384BytesOfAFileThatLongOrLonger) {
  const TempDir dir;
  const PictureBytes picture = numbered_picture();
  for (const std::size_t size : {std::size_t{16384}, std::size_t{20000}}) {
    std::vector<std::uint8_t> bytes(picture.begin(), picture.end());
    // Only the 20000 byte case gets padding; at 16384 the resize changes nothing and the exact
    // length is tested.
    bytes.resize(size, 0xEE);
    write_bytes(dir.file("in.pix"), bytes);
    PictureBytes read{};
    const auto status = read_picture_file(dir.file("in.pix"), read);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(read, picture) << size << " bytes";
  }
}

TEST(PictureFile, RefusesAShortFileByNameAndSizeAndKeepsTheBuffer) {
  const TempDir dir;
  // Covers an empty file and one that is a single byte short of enough.
  for (const std::size_t size : {std::size_t{0}, std::size_t{16002}, std::size_t{16383}}) {
    write_bytes(dir.file("short.pix"), std::vector<std::uint8_t>(size, 0x55));
    PictureBytes buffer{};
    // The fill differs from the file's 0x55, so even a partial read into the caller's buffer would
    // lower the count checked below.
    buffer.fill(0x11);
    const auto status = read_picture_file(dir.file("short.pix"), buffer);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), dir.file("short.pix") + ": " + std::to_string(size) +
                                  " bytes, a picture file has 16384");
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x11), 16384);
  }
}

TEST(PictureFile, RefusesWhatCannotBeRead) {
  const TempDir dir;
  PictureBytes buffer{};
  const auto missing = read_picture_file(dir.file("missing.pix"), buffer);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), dir.file("missing.pix") + ": No such file or directory");
  std::filesystem::create_directory(dir.file("folder"));
  const auto folder = read_picture_file(dir.file("folder"), buffer);
  ASSERT_FALSE(folder);
  // The lower-case wording is expected exactly; it is not the system's own text, "Is a directory".
  EXPECT_EQ(folder.error(), dir.file("folder") + ": is a directory");
}

TEST(PictureFile, WritesExactlyTheBufferAndReplacesAFileWhole) {
  const TempDir dir;
  const std::string path = dir.file("out.pix");
  // Were the old file overwritten in place without being cut, 0xAB bytes would remain after the
  // first 16384.
  write_bytes(path, std::vector<std::uint8_t>(30000, 0xAB));  // longer than a picture
  const PictureBytes picture = numbered_picture();
  const auto written = write_picture_file(path, picture);
  ASSERT_TRUE(written) << written.error();
  const auto bytes = read_bytes(path);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(picture.begin(), picture.end()));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.pix"});  // no temporary left
}

TEST(PictureFile, WritingThroughASymbolicLinkReplacesTheFileItNames) {
  const TempDir dir;
  std::filesystem::create_directory(dir.file("store"));
  write_bytes(dir.file("store/real.pix"), std::vector<std::uint8_t>(10, 0xAB));
  // The link's target is relative and counts from the link's own directory, not from the directory
  // the test runs in.
  std::filesystem::create_symlink("store/real.pix", dir.file("link.pix"));
  const PictureBytes picture = numbered_picture();
  const auto written = write_picture_file(dir.file("link.pix"), picture);
  ASSERT_TRUE(written) << written.error();
  // Renaming a new file onto the link's path would put a plain file in place of the link and leave
  // real.pix with its old bytes; this check and the next one rule that out.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.pix")));
  EXPECT_EQ(read_bytes(dir.file("store/real.pix")),
            std::vector<std::uint8_t>(picture.begin(), picture.end()));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.pix", "store"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("store")),
                          std::filesystem::directory_iterator()),
            1);  // no temporary left beside the file
}

TEST(PictureFile, AFailedWriteLeavesNothingBehind) {
  const TempDir dir;
  const PictureBytes picture = numbered_picture();
  // The message must contain the path, but its wording is left open here.
  const auto no_dir = write_picture_file(dir.file("no/such/dir/out.pix"), picture);
  ASSERT_FALSE(no_dir);
  EXPECT_NE(no_dir.error().find("no/such/dir/out.pix"), std::string::npos) << no_dir.error();

  // The rename over a folder fails after the data went out: the folder stays
  // and the temporary file is gone.
  std::filesystem::create_directory(dir.file("taken"));
  // A file inside lets the last check prove that the folder's contents survived the failed
  // replacement, not just its name.
  write_bytes(dir.file("taken/inside"), std::vector<std::uint8_t>{1, 2, 3});
  const auto taken = write_picture_file(dir.file("taken"), picture);
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().find("taken"), std::string::npos) << taken.error();
  EXPECT_EQ(dir.names(), std::vector<std::string>{"taken"});
  EXPECT_EQ(read_bytes(dir.file("taken/inside")), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PictureFile, AWriteCutShortKeepsTheOldFileWhole) {
  const TempDir dir;
  const std::string path = dir.file("out.pix");
  const std::vector<std::uint8_t> old(300, 0x42);
  write_bytes(path, old);

  // Files may grow to 4096 bytes only, so the picture cannot be written whole.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process; once it is ignored,
  // the write fails with an error that can be reported.
  const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for the whole process, so just this one call runs under it. Limit and signal
  // handling are restored before the result is checked, because a failing ASSERT leaves the
  // function at once.
  const auto written = write_picture_file(path, numbered_picture());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_signal);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), path + ": File too large");
  // The old 300 bytes must still be there: the cut-short data may never have reached the file
  // under its final name.
  EXPECT_EQ(read_bytes(path), old);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.pix"});
}

}  // namespace
}  // namespace picture
