/*
 * Runs the file selector on a fake machine whose drive D is a temporary directory, then checks the
 * returned name, the list's fields and the screen. Each test queues its keys before calling
 * ListDirectory or SelectFile, because the call draws them from the script while it waits. Their
 * order matters: the mask line comes first unless MaskReuse skips it, then arrows, then Enter or
 * Control A. A look callback sees the screen just before each key, which catches states already
 * gone when the call returns.
 */
#include "kestra/files/file_selector.hpp"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "pc/dos/record_file.hpp"
#include "tests/kestra/files/files_desk.hpp"

namespace testing_support {
namespace {

using kestra::FileSelector;

class FileSelectorTest : public FilesDesk {
 protected:
  // The entry (1-based) whose name the bar lies on, from the screen: rows 3-22, five columns.
  int BarEntry(const pc::Video& video) const {
    // Names start at columns 2, 18, 34, 50 and 66. A bar on row 4 in the third cell gives (4 - 3)
    // * 5 + 2 + 1 = 8; no bar gives 0, which is no entry's number.
    for (int row = 3; row <= 22; ++row) {
      for (int column = 0; column < 5; ++column) {
        if (pc::attr_at(video, row, column * 16 + 2) == screen.HiInverseAttr()) {
          return (row - 3) * 5 + column + 1;
        }
      }
    }
    return 0;
  }
  void TwelveFiles() {
    for (int i = 1; i <= 12; ++i)
      disk.write("F" + std::string(i < 10 ? "0" : "") + std::to_string(i), 1);
  }
  FileSelector selector{machine.console, machine.files, screen};
};

TEST_F(FileSelectorTest, TwelveFilesFillThreeRowsInCodeOrder) {
  // Names sort by unsigned byte value: '.' comes before 'B', so A.PIX precedes AB.PIX, capitals
  // precede small letters, and 0xE9 comes last. A.PIX and a.pix count as two files, so the host's
  // file system must tell case apart.
  disk.write("b.pix", 1);
  disk.write("AB.PIX", 2);
  disk.write("A.PIX", 3);
  disk.write("a.pix", 4);
  disk.write("Z", 5);
  disk.write("\xE9t\xE9.pix", 6);
  for (int i = 1; i <= 6; ++i) disk.write("N" + std::to_string(i), 1);
  Line("");
  Keys({pc::key::enter});
  selector.ListDirectory();
  EXPECT_EQ(selector.LastMask, "*.*");
  EXPECT_EQ(TextAt(3, 1, 80),
            " A.PIX           AB.PIX          N1              N2              N3             ");
  EXPECT_EQ(TextAt(4, 1, 80),
            " N4              N5              N6              Z               a.pix          ");
  EXPECT_EQ(TextAt(5, 1, 40), " b.pix           \xE9t\xE9.pix                ");
  // The count stands two rows below the last row of names: row 7 after rows 3-5, row 24 after a
  // full list, and row 5 when the list is empty.
  EXPECT_EQ(Row(7).substr(0, 37), "                     (12) files      ");
  EXPECT_NE(Row(7).find(" Bytes Free"), std::string::npos);
}

// Which entry the bar reaches after each key, from entry 1 of twelve files.
TEST_F(FileSelectorTest, BarMovesNeverWrapOrLeaveTheList) {
  TwelveFiles();
  // With rows of 5, 5 and 2, Right twice and Down goes 1, 2, 3, 8; another Down would need entry
  // 13, so the bar stays. Left on 11 and Right on 5 stay too, instead of crossing into the
  // neighbouring row.
  struct Case {
    std::vector<std::uint16_t> keys;
    int entry;
  } cases[] = {
      {{}, 1},
      {{pc::key::up}, 1},
      {{pc::key::left}, 1},
      {{pc::key::right, pc::key::right}, 3},
      {{pc::key::right, pc::key::right, pc::key::down}, 8},
      {{pc::key::right, pc::key::right, pc::key::down, pc::key::down}, 8},
      {{pc::key::down, pc::key::down, pc::key::right}, 12},
      {{pc::key::down, pc::key::down, pc::key::right, pc::key::right}, 12},
      {{pc::key::down, pc::key::down, pc::key::left}, 11},
      {{pc::key::right, pc::key::right, pc::key::right, pc::key::right, pc::key::right}, 5},
      {{pc::key::down, pc::key::up, pc::key::up}, 1},
      {{pc::key::f1, pc::key::del}, 1},
  };
  for (const Case& test : cases) {
    selector.MaskReuse = "1";
    selector.LastMask = "*.*";
    Keys(test.keys);
    Keys({pc::key::enter});
    int shown = 0;
    // The last look comes just before Enter, so shown ends up holding the entry that Enter takes.
    display->look = [&](const pc::Video& video) { shown = BarEntry(video); };
    const std::string name = selector.SelectFile();
    std::string expected = test.entry < 10 ? "F0" : "F";
    expected += std::to_string(test.entry);
    EXPECT_EQ(name, expected) << "after " << test.keys.size() << " keys, entry " << test.entry;
    EXPECT_EQ(shown, test.entry);
  }
}

TEST_F(FileSelectorTest, ScreenFurnitureAndPurposeShownOnce) {
  disk.write("BIG", 1234567);
  disk.write("SMALL", 12);
  selector.SelectPurpose = kestra::SelectPurposeDelete;
  Line("");
  Keys({pc::key::right, pc::key::enter});
  std::vector<std::string> size_fields;
  display->look = [&](const pc::Video& video) {
    size_fields.push_back(pc::text_at(video, 23, 45, 8));
  };
  EXPECT_EQ(selector.SelectFile(), "SMALL");
  ASSERT_EQ(size_fields.size(), 3u);  // at the mask prompt, then on each entry
  // The size is right-aligned in seven columns, followed by a blank.
  EXPECT_EQ(size_fields[1], "1234567 ");
  EXPECT_EQ(size_fields[2], "     12 ");
  EXPECT_EQ(Row(20),
            PaddedRow(" S E L E C T    F I L E    from    D I R E C T O R Y   to   D E L E T E."));
  EXPECT_EQ(TextAt(23, 20, 25), " Highlighted File Size is");
  EXPECT_EQ(AttrAt(23, 20), screen.LoInverseAttr());
  EXPECT_EQ(TextAt(25, 1, 56), "Highlight Filename using arrows else Control A to abort.");
  EXPECT_EQ(selector.SelectPurpose, ' ');

  // The next caller sets no purpose: no purpose text; with MaskReuse no prompt.
  selector.MaskReuse = "1";
  Keys({CtrlA});
  EXPECT_EQ(selector.SelectFile(), "");
  EXPECT_TRUE(selector.SelectAborted);
  EXPECT_EQ(Row(20), PaddedRow(" S E L E C T    F I L E    from    D I R E C T O R Y"));
  EXPECT_EQ(Row(1), PaddedRow(""));
  EXPECT_EQ(Row(2), PaddedRow(""));
}

TEST_F(FileSelectorTest, EmptyListGivesAnEmptyNameOnEnter) {
  disk.write("A.PIX", 1);
  Line("*.XYZ");
  Keys({pc::key::down, pc::key::right, pc::key::enter});
  EXPECT_EQ(selector.SelectFile(), "");
  // An empty name has two meanings, and SelectAborted tells them apart: true after Control A,
  // false when Enter finds nothing to take.
  EXPECT_FALSE(selector.SelectAborted);
  EXPECT_EQ(selector.DirCount, 0);
  EXPECT_EQ(Row(5).substr(0, 31), "                     (0) files ");
  EXPECT_EQ(TextAt(23, 45, 8), "        ");
}

// A mask naming another directory gives names that open the listed file, not
// the file of the same name in the current directory.
TEST_F(FileSelectorTest, MaskDirectoryIsKeptInTheName) {
  disk.make_dir("pics");
  disk.write("pics/SUN.PIC", 5, 'p');
  disk.write("SUN.PIC", 3, 'c');
  for (const std::string mask : {"D:\\PICS\\*.PIC", "pics/*.pic", "D:/pics/S*.*"}) {
    Line(mask);
    Keys({pc::key::enter});
    const std::string name = selector.SelectFile();
    // The directory part comes back as typed, even where its case differs from the disk's, while
    // the file name comes from the listing: "D:\PICS\*.PIC" gives "D:\PICS\SUN.PIC".
    EXPECT_EQ(name, mask.substr(0, mask.find_last_of("/\\") + 1) + "SUN.PIC");
    const auto path = pc::existing_host_path(machine.files, name);
    EXPECT_EQ(path, disk / "pics/SUN.PIC") << mask;
  }
}

// Only ordinary files whose whole name leads back to them are offered; a long
// name is shown shortened and returned whole.
TEST_F(FileSelectorTest, OnlyFilesItCanNameAreListed) {
  disk.write("a_very_long_file_name.pix", 7);
  // On the host these are plain names, but read as DOS paths they lead elsewhere: the first to
  // slash.pix in a folder "back", the second to trick.pix on drive D, which exists here and would
  // be opened instead.
  disk.write("back\\slash.pix", 1);
  disk.write("d:trick.pix", 1);
  disk.write("trick.pix", 1);
  disk.make_dir("folder.pix");
  ::mkfifo((disk / "pipe.pix").c_str(), 0600);
  Line("*.pix");
  Keys({pc::key::enter});
  EXPECT_EQ(selector.SelectFile(), "a_very_long_file_name.pix");
  EXPECT_EQ(selector.DirCount, 2);
  EXPECT_EQ(TextAt(3, 1, 34), " a_very_long~    trick.pix        ");
}

TEST_F(FileSelectorTest, ListStopsAtOneHundredAndSaysSo) {
  for (int i = 0; i < 105; ++i) disk.write("F" + std::to_string(1000 + i), 1);
  Line("");
  selector.ListDirectory();
  EXPECT_EQ(selector.DirCount, 100);
  EXPECT_TRUE(selector.ListFull);
  // Entries count from 0, so index 100 is the slot after the hundredth and must stay empty.
  EXPECT_EQ(selector.DirList[100].name, "");
  EXPECT_NE(Row(24).find("(100) files"), std::string::npos) << Row(24);
  EXPECT_NE(Row(24).find("Bytes Free (more not shown)"), std::string::npos) << Row(24);
}

TEST_F(FileSelectorTest, BadPathsListNothing) {
  disk.write("A.PIX", 1);
  // In turn: a missing folder, an unmapped drive, a climb above the drive's root, and a path
  // ending in a separator. A.PIX in the current directory would show up if any of them fell back
  // to it.
  for (const std::string mask : {"nowhere\\*.*", "Q:*.*", "..\\..\\..\\..\\*.*", "*.*\\"}) {
    Line(mask);
    Keys({pc::key::enter});
    EXPECT_EQ(selector.SelectFile(), "") << mask;
    EXPECT_EQ(selector.DirCount, 0) << mask;
  }
}

// Free space the platform cannot tell (drive A's folder does not exist) shows as 0.
TEST_F(FileSelectorTest, UnknownFreeSpaceIsNeverNegative) {
  ASSERT_TRUE(machine.files.set_current_drive('A'));
  Line("");
  selector.ListDirectory();
  EXPECT_EQ(Row(5), PaddedRow("                     (0) files      0 Bytes Free"));
}

TEST_F(FileSelectorTest, ADirectoryThatCannotBeReadListsNothing) {
  if (testing_support::running_as_root()) GTEST_SKIP() << "root reads any directory";
  disk.make_dir("locked");
  disk.write("locked/A.PIX", 1);
  ::chmod((disk / "locked").c_str(), 0);
  Line("locked\\*.*");
  Keys({pc::key::enter});
  // A failed EXPECT lets the test run on to the chmod that reopens the folder; while it is locked,
  // its file cannot be deleted.
  EXPECT_EQ(selector.SelectFile(), "");
  EXPECT_EQ(selector.DirCount, 0);
  ::chmod((disk / "locked").c_str(), 0700);
}

}  // namespace
}  // namespace testing_support
