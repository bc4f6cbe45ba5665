// Pictures announced under hostile names by tncsim's automatic station to a kestra
// in a real terminal: each name is refused with the protocol's answer, or reduced
// to its plain last part and stored in kestra's directory; nothing is ever written
// outside that directory and nothing that exists there is replaced or followed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/tmux_fixture.hpp"
#include "tests/support/transfer_picture.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::ReadWholeFile;
using testing_support::TransferPicture;

// Every entry under dir, with what it holds: a file's bytes, a link's target.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), dir).string();
    if (it->is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      tree[name] = ReadWholeFile(it->path());
    } else {
      tree[name] = "(directory)";
    }
  }
  return tree;
}

// A text as one word of the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class ReceivedNames : public testing_support::TmuxFixture {
 protected:
  void SetUp() override {
    // A one-letter stem: an absolute path into the folder fits a received name.
    if (!StartTmux("k", {"kestra", "tncsim"})) return;
    const fs::path kestra = Program("kestra");
    const fs::path tncsim = Program("tncsim");
    rx = dir / "rx";
    fs::create_directories(rx / "folder");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "station");
    // What kestra's directory and the world beside it hold before any request.
    { std::ofstream(dir / "out" / "TARGET.PIC") << "outside"; }
    { std::ofstream(rx / "old.pic") << "old"; }
    fs::create_symlink("../out/TARGET.PIC", rx / "LINK.PIC");
    fs::create_symlink("../out/NEW.PIC", rx / "DANGLE.PIC");
    // Where the first temporary file would go: the receiver must pass it by.
    fs::create_symlink("../out/TEMP.PIC", rx / "~KRX0000.TMP");
    { std::ofstream(dir / "STATION.PIC", std::ios::binary) << picture; }

    const fs::path ptys = dir / "ptys";
    ASSERT_TRUE(tmux->Start("sim", "exec " + tncsim.string() + " --tncs 1 --no-pacing --pty-dir " +
                                       ptys.string() + " --rfc2217-port 0 --station " +
                                       (dir / "station").string() + " --station-picture " +
                                       (dir / "STATION.PIC").string() + " >" +
                                       (dir / "sim.log").string()));
    for (int attempt = 0; attempt < 200 && !fs::exists(ptys / "tnc1"); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(ptys / "tnc1")) << "tncsim made no pty";
    ASSERT_TRUE(tmux->Start("kestra", "cd " + rx.string() + " && exec " + kestra.string() +
                                          " --display tty --com3 " + (ptys / "tnc1").string()));
    ASSERT_TRUE(tmux->WaitFor("kestra", "KESTRA"));
    ASSERT_TRUE(tmux->Send("kestra", "Enter"));
    ASSERT_TRUE(tmux->WaitFor("kestra", "cmd:"));
    ASSERT_TRUE(tmux->Send("kestra", "-l 'CONNECT PIXSTN'"));
    ASSERT_TRUE(tmux->Send("kestra", "Enter"));
    ASSERT_TRUE(tmux->WaitFor("kestra", "CONNECTED to"));
    before = Tree(dir);
  }

  // Types SEND and the name in kestra, so the station announces its picture under
  // it; waits up to timeout for the station to tell the answer it got. typed is
  // the name as the station's SEND command takes it (\xHH for a byte), shown as
  // tncsim prints it (a backslash doubled, other bytes outside ASCII as \xHH).
  ::testing::AssertionResult Announce(const std::string& typed, const std::string& shown,
                                      const std::string& answer,
                                      std::chrono::seconds timeout = std::chrono::seconds(15)) {
    if (!tmux->Send("kestra", "-l " + Quoted("SEND " + typed)) || !tmux->Send("kestra", "Enter"))
      return ::testing::AssertionFailure() << "tmux took no keys";
    const std::string told = "PIXSTN: " + shown + " answered " + answer + "\n";
    std::string log;
    for (const auto end = Clock::now() + timeout; Clock::now() < end;) {
      log = ReadWholeFile(dir / "sim.log");
      if (log.find(told) != std::string::npos) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure()
           << "the station was not told \"" << told << "\"; it was told:\n"
           << log << "kestra shows:\n"
           << tmux->Screen("kestra");
  }
  // Waits up to timeout for part on kestra's screen.
  ::testing::AssertionResult Shows(const std::string& part, std::chrono::seconds timeout) {
    std::string screen;
    for (const auto end = Clock::now() + timeout; Clock::now() < end;) {
      screen = tmux->Screen("kestra");
      if (screen.find(part) != std::string::npos) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure() << "no \"" << part << "\" on kestra:\n" << screen;
  }

  const std::string picture = TransferPicture(3);
  fs::path rx;
  std::map<std::string, std::string> before;
};

constexpr const char* BadName = "~~/Could not decode file name.";

// Names that must never become a file: each gets its refusal on the air, kestra's
// operator sees at most the request line and the refusal's own lines, and no
// entry anywhere changes.
TEST_F(ReceivedNames, UnsafeNamesAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* form;
    std::string typed;
    std::string shown;   // as tncsim prints the name
    std::string answer;  // the answer's text on the air
    std::string screen;  // what kestra's operator then sees, if anything
  };
  const Case cases[] = {
      {"the root", "/", "/", BadName, ""},
      {"a parent directory", "..", "..", BadName, ""},
      {"parents' parent", "../..", "../..", BadName, ""},
      {"a drive letter alone", "A:", "A:", BadName, ""},
      {"a backslash path to the parent", "..\\UP.PIC", "..\\\\UP.PIC", BadName, ""},
      // The name ends at the first backslash; the rest shifts into the numbers.
      {"a backslash path down", "SUB\\X.PIC", "SUB\\\\X.PIC", "~~/Cound not decipher block count.",
       "Invalid block count 16002\\134"},
      {"the console", "CON", "CON", BadName, "File name refused: \"CON\""},
      {"the null device with an extension", "nul.pic", "nul.pic", BadName, ""},
      {"a serial port", "COM1.PIC", "COM1.PIC", BadName, ""},
      {"the printer", "LPT1", "LPT1", BadName, ""},
      {"a bell", "A\\x07B.PIC", "A\\x07B.PIC", BadName, ""},
      // Shown, as the receive window shows it, with the escape as its glyph.
      {"a terminal escape", "\\x1B[2J.PIC", "\\x1B[2J.PIC", BadName, "[2J.PIC\""},
      {"a delete", "A\\x7F.PIC", "A\\x7F.PIC", BadName, ""},
      {"a tab", "A\\x09B.PIC", "A\\x09B.PIC", BadName, ""},
      // The line ends inside the name: no backslash follows it.
      {"a carriage return", "A\\x0DB.PIC", "A\\x0DB.PIC", BadName, ""},
      {"bytes above ASCII", "\\xE9T\\xE9.PIC", "\\xE9T\\xE9.PIC", BadName, ""},
      {"a blank", "A B.PIC", "A B.PIC", BadName, ""},
      {"two dots", "A.B.PIC", "A.B.PIC", BadName, ""},
      {"an empty name", "\"\"", "", BadName, ""},
      {"an existing file in another letter case", "OLD.PIC", "OLD.PIC", "~~/File already exists.",
       "Dupe filename OLD.PIC"},
      {"a symbolic link out of the directory", "link.pic", "link.pic", "~~/File already exists.",
       "Dupe filename link.pic"},
      {"a dangling symbolic link", "DANGLE.PIC", "DANGLE.PIC", "~~/File already exists.",
       "Dupe filename DANGLE.PIC"},
      {"a directory", "FOLDER", "FOLDER", "~~/File already exists.", "Dupe filename FOLDER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ASSERT_TRUE(Announce(c.typed, c.shown, c.answer));
    if (!c.screen.empty()) {
      EXPECT_TRUE(Shows(c.screen, std::chrono::seconds(10)));
    }
  }
  // Refusals end at once, but wait for any late write all the same.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto after = Tree(dir);
  for (const auto& [name, content] : after) {
    if (name == "sim.log" || name == "socket" || name.starts_with("ptys")) continue;
    EXPECT_TRUE(before.contains(name)) << "written: " << name;
  }
  for (const auto& [name, content] : before) {
    if (name == "sim.log" || name == "socket" || name.starts_with("ptys")) continue;
    EXPECT_TRUE(after.contains(name) && after.at(name) == content) << "changed: " << name;
  }
}

// Names with a path are stored under their last part in kestra's directory: the
// operator sees the picture arrive and the usual end line; nothing appears where
// the path pointed, and the link where the first temporary file would go is
// passed by.
TEST_F(ReceivedNames, PathsAreReducedToTheirLastPartHere) {
  struct Case {
    const char* form;
    std::string typed;
    std::string stored;
    fs::path pointed;  // where the name pointed
  };
  const Case cases[] = {
      {"an absolute path", (dir / "ABS.PIC").string(), "ABS.PIC", dir / "ABS.PIC"},
      {"a parent directory", "../UP.PIC", "UP.PIC", dir / "UP.PIC"},
      {"a drive letter", "C:DRIVE.PIC", "DRIVE.PIC", dir / "DRIVE.PIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // The answer as tncsim prints it, its backslash doubled.
    ASSERT_TRUE(Announce(c.typed, c.typed, "~~\\\\You may proceed."));
    ASSERT_TRUE(Shows("16002 bytes received to " + c.stored, std::chrono::seconds(90)));
    EXPECT_TRUE(ReadWholeFile(rx / c.stored) == picture) << c.stored << " holds another picture";
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.pointed))) << "written: " << c.pointed;
  }
  EXPECT_FALSE(fs::exists(dir / "out" / "TEMP.PIC")) << "the temporary file followed a link";
  EXPECT_EQ(fs::read_symlink(rx / "~KRX0000.TMP"), "../out/TEMP.PIC");
  EXPECT_EQ(ReadWholeFile(dir / "out" / "TARGET.PIC"), "outside");
  EXPECT_EQ(ReadWholeFile(rx / "old.pic"), "old");
}

// Names longer than DOS holds are stored cut to 8 and 3 characters, as a DOS
// station stores them.
TEST_F(ReceivedNames, LongNamesAreStoredCutToEightPlusThree) {
  const std::pair<std::string, std::string> cases[] = {
      {"ABCDEFGHI.PICT", "ABCDEFGH.PIC"},
      // The request keeps 25 characters of the name: "LLL...L.PICT".
      {std::string(20, 'L') + ".PICTURE", "LLLLLLLL.PIC"},
  };
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(Announce(typed, typed, "~~\\\\You may proceed."));
    ASSERT_TRUE(Shows("16002 bytes received to " + stored, std::chrono::seconds(90)));
    EXPECT_TRUE(ReadWholeFile(rx / stored) == picture) << stored << " holds another picture";
  }
}

}  // namespace
