#include "kestra/files/drive_and_delete.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kestra/files/files_desk.hpp"

namespace testing_support {
namespace {

class Notices final : public kestra::ReceiveWindowNotice {
 public:
  void WriteInReceiveWindow(std::string_view text) override { written += text; }
  std::string written;
};

class DriveAndDeleteTest : public FilesDesk {
 protected:
  DriveAndDeleteTest() { disk.make_dir("floppy"); }
  // Every line the pop-up showed while the program waited for keys.
  std::string Shown() const { return shown; }
  void WatchRows(int top, int bottom, int left, int width) {
    display->look = [=, this](const pc::Video& video) {
      for (int row = top; row <= bottom; ++row) {
        shown += pc::text_at(video, row, left, width) + "\n";
      }
    };
  }
  Notices notices;
  kestra::FileSelector selector{machine.console, machine.files, screen};
  kestra::DriveAndDelete commands{kit, machine.files, selector, notices};
  std::string shown;
};

TEST_F(DriveAndDeleteTest, DriveLettersAndPaths) {
  disk.make_dir("pix/new");
  struct Case {
    std::string drive, path;
    std::string want;  // the current directory afterwards
  } cases[] = {
      {"", "", "D:" + disk.path()},
      {"d", "pix", "D:" + disk / "pix"},
      {"", "new", "D:" + disk / "pix/new"},
      {"", "..", "D:" + disk / "pix"},
      {"x", "", "A:" + disk / "floppy"},
      {"c", "", "C:" + std::filesystem::current_path().string()},
      {"D", "D:\\PIX\\NEW", "D:" + disk / "pix/new"},
  };
  for (const Case& c : cases) {
    Line(c.drive);
    Line(c.path);
    commands.ChangeDriveDir();
    EXPECT_EQ(machine.files.current_directory(), c.want) << c.drive << " " << c.path;
    EXPECT_EQ(popup.Depth(), 0);
  }
}

TEST_F(DriveAndDeleteTest, RefusalsKeepTheDriveAndAskAgain) {
  WatchRows(5, 11, 13, 56);
  // B stands for no directory; then a path that is no directory, one above the
  // drive's root, and a file, before the empty answer ends the dialog.
  disk.write("plain", 1);
  Line("b");
  Line("nowhere");
  Line("..\\..\\..\\..\\..\\..");
  Line("plain");
  Line("");
  commands.ChangeDriveDir();
  EXPECT_EQ(machine.files.current_directory(), "D:" + disk.path());
  EXPECT_NE(Shown().find(" Current Drive\\Directory : D:" + disk.path()), std::string::npos);
  EXPECT_NE(Shown().find("  Enter New Drive Letter : b"), std::string::npos);
  // The drive refused on the line after its answer, and the last look at the pop-up
  // shows each path refused in turn.
  EXPECT_NE(Shown().find("  Enter New Drive Letter : b" + std::string(28, ' ') + "\n" +
                         std::string(56, ' ') + "\n Cannot access that directory!"),
            std::string::npos);
  const std::string last = Shown().substr(Shown().size() - 7 * 57);
  EXPECT_EQ(last,
            PaddedRow("Enter New Path\\Directory : nowhere").substr(0, 56) + "\n" +
                PaddedRow(" Cannot access that directory!").substr(0, 56) + "\n" +
                PaddedRow("Enter New Path\\Directory : ..\\..\\..\\..\\..\\..").substr(0, 56) +
                "\n" + PaddedRow(" Cannot access that directory!").substr(0, 56) + "\n" +
                PaddedRow("Enter New Path\\Directory : plain").substr(0, 56) + "\n" +
                PaddedRow(" Cannot access that directory!").substr(0, 56) + "\n" +
                PaddedRow("Enter New Path\\Directory : ").substr(0, 56) + "\n");
}

TEST_F(DriveAndDeleteTest, DeleteAsksEachTimeAndReusesTheMask) {
  disk.write("A.PIX", 1);
  disk.write("B.PIX", 1);
  WatchRows(11, 14, 21, 39);
  Line("*.PIX");
  // n keeps A.PIX; the next pass lists at once; keys but Y and N are not echoed.
  Keys({pc::key::enter, pc::keystroke_for_char('q'), pc::key::f1, pc::keystroke_for_char('n')});
  Keys({pc::key::right, pc::key::enter, pc::keystroke_for_char('Y')});
  Keys({CtrlA});
  commands.DeleteFiles();
  EXPECT_TRUE(std::filesystem::exists(disk / "A.PIX"));
  EXPECT_FALSE(std::filesystem::exists(disk / "B.PIX"));
  EXPECT_EQ(notices.written, "\n\rB.PIX Deleted ***\r\n");
  EXPECT_NE(Shown().find("   Are you sure Y/N  "), std::string::npos);
  EXPECT_EQ(Shown().find("   Are you sure Y/N q"), std::string::npos);
  EXPECT_FALSE(selector.SelectAborted);
  EXPECT_EQ(selector.MaskReuse, "");
  EXPECT_EQ(popup.Depth(), 0);

  // The next delete asks for the mask again.
  Line("");
  Keys({CtrlA});
  commands.DeleteFiles();
  EXPECT_EQ(selector.LastMask, "*.*");
}

// The listed file is the one erased, and a failed erase is told and passed over.
TEST_F(DriveAndDeleteTest, DeleteActsOnTheListedFileAndGoesOnAfterAFailure) {
  disk.make_dir("pics");
  disk.write("pics/SUN.PIC", 1);
  disk.write("SUN.PIC", 1);
  disk.write("pics/KEEP.PIC", 1);
  ::chmod((disk / "pics/KEEP.PIC").c_str(), 0444);
  Line("pics\\*.PIC");
  Keys({pc::key::enter, pc::keystroke_for_char('y')});  // KEEP.PIC, listed first
  Keys({pc::key::right, pc::key::enter, pc::keystroke_for_char('y')});
  Keys({CtrlA});
  commands.DeleteFiles();
  EXPECT_TRUE(std::filesystem::exists(disk / "SUN.PIC"));
  EXPECT_FALSE(std::filesystem::exists(disk / "pics/SUN.PIC"));
  EXPECT_TRUE(std::filesystem::exists(disk / "pics/KEEP.PIC"));
  EXPECT_EQ(notices.written,
            "\n\rpics\\KEEP.PIC not deleted: read-only\r\n\n\rpics\\SUN.PIC Deleted ***\r\n");
}

}  // namespace
}  // namespace testing_support
