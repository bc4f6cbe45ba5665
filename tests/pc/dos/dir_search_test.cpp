/*
 * Runs find_files() against a real temporary directory mapped as drives C and D, and checks which
 * entries a mask and an attribute set select and what each DirEntry holds. The fixture builds the
 * files first and then the FileSystem over them; a test may add files or change permissions before
 * it searches. The last test covers mask_directory(), which splits the directory part off a mask
 * as plain text, without touching the disk.
 */
#include "pc/dos/dir_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pc/dos/file_attributes.hpp"
#include "pc/dos/file_system.hpp"
#include "tests/support/temp_dir.hpp"

namespace pc {
namespace {

using testing_support::TempDir;

// The host lists a directory in no fixed order, so results are sorted by byte value: capitals come
// before small letters, and '_' before 'b', which puts a_very_long_file_name.pix ahead of ab.pix.
// Expected lists must follow that order.
std::vector<std::string> sorted_names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

class DirSearch : public ::testing::Test {
 protected:
  // The entries are chosen to be left out as much as to be found: a dot file counts as hidden,
  // sub.pix is a directory with a matching name, and the named pipe is neither file nor directory
  // and must not be listed even when everything is asked for.
  DirSearch() {
    disk.write("A.PIX", 16384);
    disk.write("ab.pix", 12);
    disk.write("README", 5);
    disk.write("notes.txt", 1234567);
    disk.write(".hidden.pix", 1);
    disk.make_dir("sub.pix");
    disk.write("sub.pix/inner.pix", 3);
    disk.write("a_very_long_file_name.pix", 7);
    ::mkfifo((disk / "pipe.pix").c_str(), 0600);
  }
  TempDir disk;
  // D is a subdirectory of C, so inner.pix can be reached through both. Must stay below disk,
  // whose path it needs when it is built.
  FileSystem files{{{'C', disk.path()}, {'D', disk / "sub.pix"}}};
};

TEST_F(DirSearch, FindsOrdinaryFilesByMask) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(sorted_names(find_files(files, "*.*", dos_attribute::archive)),
            (Names{"A.PIX", "README", "a_very_long_file_name.pix", "ab.pix", "notes.txt"}));
  EXPECT_EQ(sorted_names(find_files(files, "*.pix", dos_attribute::archive)),
            (Names{"A.PIX", "a_very_long_file_name.pix", "ab.pix"}));
  EXPECT_EQ(sorted_names(find_files(files, "A?.PIX", dos_attribute::archive)),
            (Names{"A.PIX", "ab.pix"}));
  EXPECT_EQ(sorted_names(find_files(files, "*", dos_attribute::archive)), (Names{"README"}));
  EXPECT_TRUE(find_files(files, "*.zip", dos_attribute::archive).empty());
}

TEST_F(DirSearch, GivesSizesAndAttributes) {
  const auto found = find_files(files, "NOTES.TXT", dos_attribute::archive);
  ASSERT_EQ(found.size(), 1u);
  // The name comes back as the host spells it, not as the mask does.
  EXPECT_EQ(found[0], (DirEntry{"notes.txt", 1234567, dos_attribute::archive}));
  // Without write permission the entry gains read_only, yet a search for archive alone still finds
  // it.
  std::filesystem::permissions(disk / "README", std::filesystem::perms::owner_read);
  EXPECT_EQ(find_files(files, "readme", dos_attribute::archive).at(0).attributes,
            dos_attribute::archive | dos_attribute::read_only);
}

TEST_F(DirSearch, HiddenFilesAndDirectoriesOnlyWhenAsked) {
  using Names = std::vector<std::string>;
  // Hidden and directory add entries to the ordinary files rather than replacing them.
  const auto all = dos_attribute::archive | dos_attribute::hidden | dos_attribute::directory;
  EXPECT_EQ(sorted_names(find_files(files, "*.pix", all)),
            (Names{".hidden.pix", "A.PIX", "a_very_long_file_name.pix", "ab.pix", "sub.pix"}));
  EXPECT_EQ(find_files(files, "sub.*", dos_attribute::directory).at(0).attributes,
            dos_attribute::directory);
}

TEST_F(DirSearch, AMaskWithADirectoryPartListsThatDirectoryByName) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(sorted_names(find_files(files, "sub.pix\\*.*", dos_attribute::archive)),
            (Names{"inner.pix"}));
  EXPECT_EQ(sorted_names(find_files(files, "D:*.PIX", dos_attribute::archive)),
            (Names{"inner.pix"}));
  EXPECT_EQ(sorted_names(find_files(files, "D:/*.PIX", dos_attribute::archive)),
            (Names{"inner.pix"}));
  EXPECT_EQ(sorted_names(find_files(files, ("C:" + disk.path() + "/sub.pix/*.*").c_str(),
                                    dos_attribute::archive)),
            (Names{"inner.pix"}));
  EXPECT_EQ(sorted_names(find_files(files, "SUB.PIX\\*.*", dos_attribute::archive)),
            (Names{"inner.pix"}));  // letter case does not count in the directory part
  // In turn: no such directory, no such drive, no name pattern, above the drive's root, and an
  // empty mask. Each gives an empty list rather than an error.
  for (const char* bad : {"missing/*.*", "E:*.*", "sub.pix/", "../*.*", ""}) {
    EXPECT_TRUE(find_files(files, bad, dos_attribute::archive).empty()) << bad;
  }
}

TEST_F(DirSearch, StopsAtTheLimit) {
  disk.make_dir("many");
  for (int i = 0; i < 120; ++i) disk.write("many/f" + std::to_string(i), 1);
  EXPECT_EQ(find_files(files, "many/*.*", dos_attribute::archive, 100).size(), 100u);
  // Without a limit argument more than 100 entries come back, so the cut above is due to the
  // argument.
  EXPECT_EQ(find_files(files, "many/*.*", dos_attribute::archive).size(), 120u);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// The directory part keeps its last separator or drive colon, so a found name can be appended
// directly: "D:\PICS\" and "A.PIC" give "D:\PICS\A.PIC".
TEST(MaskDirectory, IsWhatPrecedesTheNamePattern) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"*.PIC", ""},
      {"D:*.*", "D:"},
      {"D:\\PICS\\*.PIC", "D:\\PICS\\"},
      {"../pix/A?.*", "../pix/"},
      {"\\*.*", "\\"},
      {"", ""},
  };
  for (const auto& [mask, directory] : cases) EXPECT_EQ(mask_directory(mask), directory) << mask;
}

}  // namespace
}  // namespace pc
