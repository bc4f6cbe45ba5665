/*
 * Checks that the picture buffer survives a trip to disk and back, and that a failed save, an odd
 * kind of file or a short file leaves it as it was. Most tests go through pix mode's own Alt-S and
 * Alt-L dialogs: Save and Load queue the operator's answers in the fixture's script and then press
 * the key. The answers must be queued first, because Press returns only when the dialog is over
 * and the script is played while the command waits for input. The test of special file kinds calls
 * the read and write functions directly.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestra/pix/picture_disk.hpp"
#include "tests/kestra/pix/pix_fixture.hpp"
#include "tests/support/file_kinds.hpp"

namespace {

using PictureFilesTest = testing_support::PixTest;

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The directory iterator's order is unspecified, so callers compare names when at most one entry
// is expected and otherwise check the count.
std::vector<std::string> DirNames(const testing_support::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class PictureFilesRoundTrip : public PictureFilesTest {
 protected:
  // The second step answers the closing message, which a failed save shows too. An empty name
  // never gets that far, so its test queues a single step of its own.
  void Save(const std::string& name) {
    When("Output Filename :", testing_support::Keystrokes(name + "\r"));
    When("Hit any key to return.", {pc::keystroke_for_char(' ')});
    Press(pc::key::alt_key('s'));
  }
  // Neither step waits for a text. The fixture plays a step only when the keyboard is empty, so
  // Enter is held back until the whole mask has been read, and then takes the entry offered.
  void Load(const std::string& mask) {
    When("", testing_support::Keystrokes(mask + "\r"));
    When("", {pc::key::enter});
    Press(pc::key::alt_key('l'));
  }
  void Patterned() {
    auto buffer = graphics.PixBuffer();
    // The period of 253 does not divide the buffer's 16384 bytes or its halves, so exchanged
    // halves would not compare equal.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i % 253);
    buffer[picture::colour_byte] = 21;
    buffer[picture::palette_byte] = 1;
  }
};

TEST_F(PictureFilesRoundTrip, SavedFileIsTheBufferAndLoadsBackWhole) {
  Patterned();
  const auto saved = Buffer();
  Feed("text before");
  const auto text_page = Page();
  Save("SKY.PIX");
  EXPECT_TRUE(Seen("File saved to disk.  Hit any key to return."));
  EXPECT_EQ(FileBytes(disk / "SKY.PIX"), saved);
  // From text display the save comes back to the text screen.
  EXPECT_EQ(graphics.PixDisplayMode, kestra::PixDisplay::text);
  EXPECT_EQ(Page(), text_page);
  EXPECT_EQ(DirNames(disk), std::vector<std::string>{"SKY.PIX"});

  // Wiping the buffer first makes sure that the picture compared below came from the file.
  FillBuffer(0);
  Load("SKY.PIX");
  EXPECT_EQ(Buffer(), saved);
  EXPECT_NE(PageText().find("Buffer is now loaded."), std::string::npos);
}

TEST_F(PictureFilesRoundTrip, AnExistingFileIsReplacedWithoutAsking) {
  disk.write("OLD.PIX", 100, 'o');
  Patterned();
  Save("old.pix");  // letter case aside, the same file
  EXPECT_EQ(FileBytes(disk / "OLD.PIX"), Buffer());
  EXPECT_EQ(DirNames(disk), std::vector<std::string>{"OLD.PIX"});
}

TEST_F(PictureFilesRoundTrip, AFailedSaveIsReportedAndLeavesNothingBehind) {
  disk.make_dir("ro");
  disk.make_dir("A.PIX");
  disk.write("RO.PIX", 10, 'r');
  ::chmod((disk / "RO.PIX").c_str(), 0444);
  // RO.PIX stays in the list for root too. Root passes the system's write check, so the refusal
  // cannot rest on a failed open alone.
  std::vector<std::string> names = {"A.PIX", "nodir\\PIC.PIX", "RO.PIX"};
  // Root may write into a directory without write permission.
  if (!testing_support::running_as_root()) {
    ::chmod((disk / "ro").c_str(), 0555);
    names.push_back("ro\\PIC.PIX");
  }
  Patterned();
  const auto kept = Buffer();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Pages seen for the previous name would otherwise satisfy the search for this one's message.
    seen_pages.clear();
    Save(name);
    EXPECT_FALSE(Seen("File saved to disk."));
    EXPECT_TRUE(Seen("File not saved: " + name + ": "));
    EXPECT_EQ(Buffer(), kept);
    EXPECT_EQ(graphics.PixDisplayMode, kestra::PixDisplay::text);
  }
  EXPECT_TRUE(std::filesystem::is_empty(disk / "ro"));
  // The three are ro, A.PIX and RO.PIX; a partial or temporary file left by a failed save would
  // raise the count.
  EXPECT_EQ(DirNames(disk).size(), 3u);
  EXPECT_EQ(FileBytes(disk / "RO.PIX").size(), 10u);
}

// A picture name that stands for something other than a file is neither loaded
// nor replaced, and neither can stall the program (a FIFO nobody reads).
TEST_F(PictureFilesRoundTrip, WhatIsNotAFileIsNeitherLoadedNorWrittenAndStallsNothing) {
  using namespace testing_support;
  Patterned();
  const auto kept = Buffer();
  for (const FileKindCase& c : SpecialFileKinds()) {
    SCOPED_TRACE(c.what);
    const std::string path = disk / "ODD.PIX";
    std::filesystem::remove_all(path);
    ASSERT_TRUE(MakeFileKind(path, c.kind));
    const FifoRelease release(path);
    EXPECT_NE(kestra::ReadPictureFile(station.machine.files, "ODD.PIX", graphics.PixBuffer()),
              kestra::PictureReadResult::loaded);
    EXPECT_EQ(Buffer(), kept);
    const auto saved =
        kestra::WritePictureFile(station.machine.files, "ODD.PIX", graphics.PixBuffer());
    // The error may be read only when there is no value, so this has to stop the test rather than
    // let it go on.
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().empty());
    EXPECT_FALSE(release.Released()) << "the save waited on the FIFO";
    EXPECT_EQ(KindAt(path), KindOf(c.kind));
  }
}

TEST_F(PictureFilesRoundTrip, AnEmptyNameWritesNothing) {
  When("Output Filename :", {pc::key::enter});
  Press(pc::key::alt_key('s'));
  EXPECT_TRUE(DirNames(disk).empty());
  EXPECT_FALSE(Seen("Hit any key"));
}

TEST_F(PictureFilesRoundTrip, DuringAFourColourScanTheSaveComesBackInTwoColours) {
  Press(pc::key::function_key(1, false, false, true));
  // 500 bytes paint six lines of 80 and 20 bytes of a seventh, so the save interrupts a scan in
  // mid line.
  Feed(std::string(500, '\x39'));
  const auto page = Page();
  Save("SCAN.PIX");
  EXPECT_EQ(graphics.PixDisplayMode, kestra::PixDisplay::two_colour);
  EXPECT_EQ(station.machine.video.mode(), pc::video_mode::cga640);
  EXPECT_EQ(Page(), page);
}

TEST_F(PictureFilesRoundTrip, LoadBySizeOfFile) {
  struct Case {
    const char* name;
    std::size_t size;
    bool loads;
  };
  // 16384 is exactly the buffer; of 20000 bytes the first 16384 are taken and the other 3616
  // ignored; 16002, the length of a sent picture stream, is too short.
  const Case cases[] = {{"A.PIX", 16384, true}, {"B.PIX", 20000, true}, {"C.PIX", 16002, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes(c.size);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(i % 241 + 1);
    std::ofstream(disk / c.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(c.size));
    // Opening the screen again clears the last case's messages; C.PIX must not find the "now
    // loaded" line of B.PIX.
    pix.OpenPixScreen();
    FillBuffer(0xEE);
    Load(c.name);
    const auto buffer = Buffer();
    const std::string text = PageText();
    if (c.loads) {
      // The length compared is the buffer's, so the file may be longer but must not be shorter,
      // which holds for the cases that load.
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin()));
      EXPECT_NE(text.find("Buffer is now loaded."), std::string::npos);
    } else {
      // A short file is not a picture: the buffer is kept as it was.
      EXPECT_EQ(buffer, std::vector<std::uint8_t>(16384, 0xEE));
      EXPECT_NE(text.find("File load error. Buffer not loaded.\nFile must be a picture file."),
                std::string::npos);
      EXPECT_EQ(text.find("Buffer is now loaded."), std::string::npos);
    }
  }
}

TEST_F(PictureFilesRoundTrip, AbandonedSelectionSaysNothing) {
  disk.write("A.PIX", 16384);
  Feed("before");
  const auto page = Page();
  FillBuffer(0xEE);
  When("", testing_support::Keystrokes("*.*\r"));
  When("", {pc::keystroke_for_char(1)});  // Ctrl-A leaves the selector
  Press(pc::key::alt_key('l'));
  EXPECT_EQ(Page(), page);
  EXPECT_EQ(Buffer(), std::vector<std::uint8_t>(16384, 0xEE));
}

}  // namespace
