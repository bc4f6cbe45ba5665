/*
 * Checks how FileSystem maps DOS drive letters and names to host paths, and how its current drive
 * and directories change. One test uses the default mapping, where C is the host's root; the
 * others map D to a temporary directory and C to its pix subdirectory. The object keeps a current
 * drive and a directory for each drive, and the checks within a test build on the state left by
 * the calls before them.
 */
#include "pc/dos/file_system.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "tests/support/temp_dir.hpp"

namespace pc {
namespace {

using testing_support::TempDir;

// An unmapped drive is reported differently by each call: false, an empty string, or no path.
TEST(FileSystem, DriveCIsTheRootAndCurrentWithTheWorkingDirectory) {
  const FileSystem files;
  EXPECT_EQ(files.current_drive(), 'C');
  EXPECT_EQ(files.current_directory(), "C:" + std::filesystem::current_path().string());
  EXPECT_EQ(files.host_path("C:/etc"), "/etc");
  EXPECT_FALSE(files.drive_exists('D'));
  EXPECT_EQ(files.current_directory('D'), "");
  EXPECT_EQ(files.host_path("D:X.PIX"), std::nullopt);
}

class MappedDrives : public ::testing::Test {
 protected:
  MappedDrives() {
    disk.make_dir("pix/old");
    disk.write("pix/a.pix", 10);
  }
  TempDir disk;
  // D contains C's directory, so one host directory has a name on both drives. The small 'd'
  // checks that letters are folded, and listing C second that it is current regardless of order.
  // Needs disk built first.
  FileSystem files{{{'d', disk.path()}, {'C', disk / "pix"}}};
};

// Resolving does not require the file to exist, and the last part keeps the caller's spelling:
// A.PIX stays in capitals although the file is a.pix.
TEST_F(MappedDrives, ResolvesNamesAgainstTheCurrentDirectoryOfTheirDrive) {
  const std::string root = disk.path();
  struct Case {
    std::string name;
    // No value where the name would leave the drive's directory or the drive is not mapped.
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"A.PIX", root + "/pix/A.PIX"},  // C is current, at its root
      {"old\\x.pix", root + "/pix/old/x.pix"},
      {"D:x", root + "/x"},
      {"d:pix/a.pix", root + "/pix/a.pix"},
      {"D:\\pix", root + "/pix"},             // from the drive's root, as on DOS
      {"D:" + root + "/pix", root + "/pix"},  // a path as current_directory() shows it
      {"D:", root},
      {"..", std::nullopt},  // above C's directory
      {"D:../x", std::nullopt},
      {"E:x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(files.host_path(c.name), c.host) << c.name;
}

TEST_F(MappedDrives, ChangesDirectoryRelativeAbsoluteAndByDriveLetter) {
  const std::string root = disk.path();
  EXPECT_TRUE(files.change_directory("old"));
  EXPECT_EQ(files.current_directory(), "C:" + root + "/pix/old");
  EXPECT_TRUE(files.change_directory(".."));
  EXPECT_EQ(files.current_directory(), "C:" + root + "/pix");
  EXPECT_TRUE(files.change_directory("D:pix\\old"));  // the drive becomes current too
  EXPECT_EQ(files.current_drive(), 'D');
  EXPECT_EQ(files.current_directory(), "D:" + root + "/pix/old");
  EXPECT_EQ(files.current_directory('C'), "C:" + root + "/pix");  // each drive keeps its own
  // A lone backslash means the root of the current drive, which is D since the change above.
  EXPECT_TRUE(files.change_directory("\\"));
  EXPECT_EQ(files.current_directory(), "D:" + root);
  EXPECT_TRUE(files.change_directory("c:"));
  EXPECT_EQ(files.current_drive(), 'C');
}

TEST_F(MappedDrives, DirectoryNamesIgnoreLetterCaseAsOnDos) {
  const std::string root = disk.path();
  EXPECT_TRUE(files.change_directory("OLD"));
  EXPECT_EQ(files.current_directory(), "C:" + root + "/pix/old");  // shown as the host has it
  EXPECT_TRUE(files.change_directory("d:\\PIX\\Old"));
  EXPECT_EQ(files.current_directory(), "D:" + root + "/pix/old");
  // Needs a host file system that tells letter case apart. "PIX" now matches both pix and Pix
  // without being spelled like either, so the change is refused rather than guessed.
  disk.make_dir("Pix");  // now "PIX" could be either
  EXPECT_FALSE(files.change_directory("D:\\PIX"));
  EXPECT_EQ(files.current_directory(), "D:" + root + "/pix/old");
}

TEST_F(MappedDrives, AFailedChangeChangesNothing) {
  const std::string before = files.current_directory();
  // Covers an empty name, a missing directory, a plain file, a step above C's root and an unmapped
  // drive. "D:missing" is the subtle one: D exists, but must not become current when its directory
  // cannot be entered.
  for (const char* path : {"", "missing", "a.pix", "..", "E:", "E:/", "D:missing"}) {
    EXPECT_FALSE(files.change_directory(path)) << path;
    EXPECT_EQ(files.current_directory(), before) << path;
    EXPECT_EQ(files.current_drive(), 'C') << path;
  }
}

TEST_F(MappedDrives, SelectsOnlyMappedDrives) {
  EXPECT_TRUE(files.set_current_drive('d'));
  EXPECT_EQ(files.current_drive(), 'D');
  EXPECT_FALSE(files.set_current_drive('A'));
  EXPECT_EQ(files.current_drive(), 'D');
}

TEST_F(MappedDrives, FreeSpaceIsClampedToASigned32BitNumber) {
  const std::int64_t free = files.free_space('D');
  EXPECT_GT(free, 0);
  // DOS programs may hold the size in a signed 32-bit number, so a disk with more free space
  // reports 2147483647 instead of wrapping to a negative one.
  EXPECT_LE(free, std::numeric_limits<std::int32_t>::max());
  // Negative, so an unmapped drive cannot be taken for a full disk, which would give 0.
  EXPECT_EQ(files.free_space('Q'), -1);
}

}  // namespace
}  // namespace pc
