// kestra in a tmux pane starts on the colours and the port of a KESTRA.CNF that
// another station wrote, and Ctrl-F10 writes the record back byte for byte.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_path.hpp"
#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing_support::TmuxServer;

// Blue background and yellow text, highlights bright white on blue, on COM2 at
// 9600 baud without parity; option bytes, names and reserved bytes that no save
// of ours would write.
Bytes ForeignRecord() {
  // Numbers are stored low byte first and names as a length byte followed by the characters. 9600
  // is 0x2580, so byte 38 gets 0x80 and byte 39 gets 0x25; "remote.buf" puts 10 in byte 4 and its
  // letters in bytes 5 to 14. Bytes not set below stay 0.
  Bytes record(78, 0);
  record[0] = 1;
  record[1] = 14;
  record[2] = 1;
  record[3] = 15;
  const std::string first = "remote.buf", second = "OTHER.TNC";
  record[4] = static_cast<std::uint8_t>(first.size());
  std::copy(first.begin(), first.end(), record.begin() + 5);
  // 7 is neither the 0 nor the 1 the test expects after a save, so it shows which of these eight
  // bytes were rewritten and which were carried over.
  for (int i = 30; i < 38; ++i) record[static_cast<std::size_t>(i)] = 7;
  record[38] = 9600 & 0xFF;
  record[39] = 9600 >> 8;
  record[40] = 'N';
  record[41] = '1';
  record[42] = '8';
  record[43] = static_cast<std::uint8_t>(second.size());
  std::copy(second.begin(), second.end(), record.begin() + 44);
  record[70] = 2;
  // Each byte holds its own offset, 71 to 77, so a save that clears, drops or shifts one of them
  // cannot compare equal.
  for (int i = 71; i < 78; ++i) record[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return record;
}

// Reads through the stream buffer, so no whitespace is skipped. A file that cannot be opened gives
// an empty vector, which the polling loop below takes as not saved yet.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(KestraConfigInTmux, StartsOnTheFilesColoursAndPortAndSavesItBack) {
  // A machine without tmux skips the test, while programs that are not built fail it; both macros
  // leave the test at once.
  if (!TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
  const fs::path kestra = testing_support::ProgramPath(STATION_BINARY_DIR, "kestra");
  const fs::path tncsim = testing_support::ProgramPath(STATION_BINARY_DIR, "tncsim");
  if (!fs::exists(kestra) || !fs::exists(tncsim)) FAIL() << "kestra or tncsim not built";
  TmuxServer tmux("kcnf");
  ASSERT_TRUE(tmux.ok());
  const fs::path dir = tmux.dir();
  const Bytes written = ForeignRecord();
  // The temporary stream is destroyed at the end of this statement, so the record is flushed and
  // closed before kestra starts in this directory.
  std::ofstream(dir / "KESTRA.CNF", std::ios::binary)
      .write(reinterpret_cast<const char*>(written.data()),
             static_cast<std::streamsize>(written.size()));

  const fs::path ptys = dir / "ptys";
  ASSERT_TRUE(
      tmux.Start("sim", tncsim.string() + " --pty-dir " + ptys.string() + " --rfc2217-port 0"));
  // Up to ten seconds, 200 looks 50 ms apart; kestra must not start before the pty it is given
  // exists.
  for (int attempt = 0; attempt < 200 && !fs::exists(ptys / "tnc1"); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(ptys / "tnc1")) << "tncsim made no pty";
  // COM3, where a station without the file would go, is a line that does not exist.
  ASSERT_TRUE(tmux.Start("kestra", "cd " + dir.string() + " && " + kestra.string() +
                                       " --display tty --com2 " + (ptys / "tnc1").string() +
                                       " --com3 " + (dir / "no-such-line").string()));
  // The line repeats what the record holds: 2 in byte 70, 9600 in bytes 38 and 39, '8' in byte 42
  // and 'N' in byte 40.
  ASSERT_TRUE(tmux.WaitFor("kestra", "The TNC is on COM2, 9600 baud, 8 data bits, no parity"));

  // Yellow (SGR 93) on blue (SGR 44) from the first cell on.
  const std::string colours = tmux.ScreenWithColours("kestra");
  // rfind with position 0 can match only at the very start, so this is a prefix test: the first
  // cell itself must carry both colours, foreground first.
  EXPECT_EQ(colours.rfind("\x1b[93m\x1b[44m", 0), 0u) << colours.substr(0, 40);

  // The TNC on COM2's pty answers.
  ASSERT_TRUE(tmux.Send("kestra", "Enter"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "cmd:"));

  ASSERT_TRUE(tmux.Send("kestra", "C-F10"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "to disk as KESTRA.CNF"));
  // The save is not a plain copy: bytes 30 to 34, 36 and 37 take new values, while byte 35 must
  // keep its 7 and the names and reserved bytes must stay as they were.
  Bytes expected = written;
  for (int i = 30; i < 34; ++i) expected[static_cast<std::size_t>(i)] = 0;
  expected[34] = 1;
  expected[36] = 0;
  expected[37] = 0;
  Bytes saved;
  // A read in the middle of the write gives a short or empty vector and is simply tried again, for
  // about five seconds. The old file cannot pass by mistake, since its 7s differ from what is
  // expected.
  for (int attempt = 0; attempt < 100 && saved != expected; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    saved = ReadFile(dir / "KESTRA.CNF");
  }
  EXPECT_EQ(saved, expected);

  ASSERT_TRUE(tmux.Send("kestra", "M-q"));
  for (int attempt = 0; attempt < 200 && tmux.Running("kestra"); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(tmux.Running("kestra"));
}

// Delete, drive change and colours through a terminal's own key sequences.
TEST(KestraConfigInTmux, DeleteDriveChangeAndColourKeysWork) {
  if (!TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
  const fs::path kestra = testing_support::ProgramPath(STATION_BINARY_DIR, "kestra");
  if (!fs::exists(kestra)) FAIL() << "kestra is not built";
  TmuxServer tmux("kfil");
  ASSERT_TRUE(tmux.ok());
  const fs::path dir = tmux.dir();
  fs::create_directory(dir / "pix");
  std::ofstream(dir / "pix" / "OLD.PIX") << "x";
  ASSERT_TRUE(
      tmux.Start("kestra", "cd " + dir.string() + " && " + kestra.string() + " --display tty"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Alt-H shows the keys"));

  ASSERT_TRUE(tmux.Send("kestra", "M-d"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Enter New Drive Letter :"));
  // The first Enter answers the drive prompt without a letter; "pix" and the second Enter then
  // name the directory.
  ASSERT_TRUE(tmux.Send("kestra", "Enter pix Enter"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Alt-H shows the keys"));

  ASSERT_TRUE(tmux.Send("kestra", "C-F5"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Mask :"));
  // The full path beside the mask proves that the directory change took effect before anything is
  // deleted.
  ASSERT_TRUE(tmux.WaitFor("kestra", "C:" + (dir / "pix").string()));
  ASSERT_TRUE(tmux.Send("kestra", "Enter"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "to   D E L E T E."));
  // OLD.PIX is the only file in the directory, so Enter needs no cursor movement to pick it.
  ASSERT_TRUE(tmux.Send("kestra", "Enter"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Are you sure Y/N"));
  ASSERT_TRUE(tmux.Send("kestra", "y"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "(0) files"));
  ASSERT_TRUE(tmux.Send("kestra", "C-a"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "OLD.PIX Deleted ***"));
  // The disk is looked at only after the screen has reported the deletion, so this check needs no
  // polling.
  EXPECT_FALSE(fs::exists(dir / "pix" / "OLD.PIX"));

  // Lo background one step on: blue behind the text from the first cell on.
  ASSERT_TRUE(tmux.Send("kestra", "M-g"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "F10 - When All Colors are correct"));
  ASSERT_TRUE(tmux.Send("kestra", "F2 F10"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Save these changes Y/N"));
  ASSERT_TRUE(tmux.Send("kestra", "y"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Alt-H shows the keys"));
  std::string colours;
  // The page's text can be back before its new colours are seen, so the screen is read again for
  // up to about five seconds.
  for (int attempt = 0; attempt < 100; ++attempt) {
    colours = tmux.ScreenWithColours("kestra");
    if (colours.find("\x1b[44m") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(colours.find("\x1b[44m"), std::string::npos) << colours.substr(0, 60);
  ASSERT_TRUE(tmux.Send("kestra", "M-q"));
}

}  // namespace
