// kestra exchanging files by YAPP, on tncsim's ptys in tmux: with the simulator's
// automatic station (both ways, checksums or none, resume on either side,
// refusal, cancel) and with a second kestra.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/transfer_picture.hpp"
#include "tests/support/two_stations_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using testing_support::Count;
using testing_support::ReadWholeFile;

// Every byte value, in an order that is no plain count, so a lost or doubled
// packet shows.
std::string EveryByte(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 167 + i / 256 + seed) & 0xFF);
  return bytes;
}

class YappInTmux : public testing_support::TwoStationsFixture {
 protected:
  void SetUp() override {
    if (!StartTmuxStations("kyp")) return;
    store = dir / "station";
    fs::create_directory(store);
  }

  // tncsim with the automatic station storing into store, then the two kestras.
  void StartStations(const std::string& tncsim_options, const std::string& call) {
    TwoStationsFixture::StartStations("--station " + store.string() + " " + tncsim_options, call);
  }
  // Alt-Y on from, picking name (already in from's directory) in the selector.
  void AltY(const std::string& from, const std::string& name) {
    Send(from, "M-y");
    ASSERT_TRUE(tmux->WaitFor(from, "Mask :"));
    Send(from, "'" + name + "' Enter");
    ASSERT_TRUE(tmux->WaitFor(from, "Highlight Filename"));
    Send(from, "Enter");
  }
  void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path store;
};

TEST_F(YappInTmux, TheStationTakesAndSendsFilesWithChecksumsOrPlainly) {
  StartStations("--no-pacing", "PIXSTN");
  const std::string big = EveryByte(100 * 1024, 1);
  Put(dir / "a" / "BIG.BIN", big);
  AltY("a", "BIG.BIN");
  ASSERT_TRUE(WaitLong("a", "BIG.BIN sent by YAPP with checksums: 102400 bytes in"));
  EXPECT_TRUE(ReadWholeFile(store / "BIG.BIN") == big) << "the station stored other bytes";
  EXPECT_FALSE(fs::exists(store / "BIG.BIN.part"));

  for (const std::size_t size : {0u, 1u, 250u, 251u, 256u, 257u}) {
    const std::string name = "F" + std::to_string(size) + ".DAT";
    const std::string bytes = EveryByte(size, 7);
    Put(store / name, bytes);
    Send("a", "YGET Space " + name + " Enter");
    ASSERT_TRUE(WaitLong(
        "a", name + " received by YAPP with checksums: " + std::to_string(size) + " bytes in"));
    EXPECT_TRUE(ReadWholeFile(dir / "a" / name) == bytes) << name;
  }
  const std::string text = "A log, sent back.\r\n";
  Put(store / "LOG.TXT", text);
  // A date the header carries reaches the stored file.
  const std::time_t stamp = 1'700'000'000;
  const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ::utimensat(AT_FDCWD, (store / "LOG.TXT").c_str(), times, 0);
  Send("a", "YGET Space LOG.TXT Enter");
  ASSERT_TRUE(WaitLong("a", "LOG.TXT received by YAPP with checksums"));
  EXPECT_EQ(ReadWholeFile(dir / "a" / "LOG.TXT"), text);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "a" / "LOG.TXT").c_str(), &info), 0);
  // DOS times count in two seconds.
  EXPECT_LE(std::abs(static_cast<long>(info.st_mtime - stamp)), 2);
}

TEST_F(YappInTmux, AStationThatAnswersPlainlyGetsThePlainMode) {
  StartStations("--no-pacing --station-yapp-plain", "PIXSTN");
  const std::string bytes = EveryByte(3000, 3);
  Put(dir / "a" / "PLAIN.BIN", bytes);
  AltY("a", "PLAIN.BIN");
  ASSERT_TRUE(WaitLong("a", "PLAIN.BIN sent by YAPP: 3000 bytes in"));
  EXPECT_TRUE(ReadWholeFile(store / "PLAIN.BIN") == bytes);
}

TEST_F(YappInTmux, ABrokenTransferResumesOnEitherSide) {
  StartStations("--no-pacing --station-yapp-break-at 40000", "PIXSTN");
  const std::string big = EveryByte(100 * 1024, 5);
  Put(dir / "a" / "RES.BIN", big);
  AltY("a", "RES.BIN");
  ASSERT_TRUE(WaitLong("a", "RES.BIN by YAPP: cancelled by the other station: Holding 40000"));
  EXPECT_EQ(fs::file_size(store / "RES.BIN.part"), 40000u);
  // The station holds 40000 and breaks no more: what it holds is past the limit.
  AltY("a", "RES.BIN");
  ASSERT_TRUE(WaitLong("a", "RES.BIN sent by YAPP with checksums: 62400 bytes in"));
  EXPECT_TRUE(ReadWholeFile(store / "RES.BIN") == big) << "the resumed file differs";

  // kestra's own side: a part left by an earlier attempt is resumed from.
  const std::string theirs = EveryByte(70000, 9);
  Put(store / "THEIRS.BIN", theirs);
  Put(dir / "a" / "THEIRS.BIN.part", theirs.substr(0, 30000));
  Send("a", "YGET Space THEIRS.BIN Enter");
  ASSERT_TRUE(WaitLong("a", "THEIRS.BIN received by YAPP with checksums: 40000 bytes in"));
  EXPECT_TRUE(WaitLong("a", "(30000 were here)"));
  EXPECT_TRUE(ReadWholeFile(dir / "a" / "THEIRS.BIN") == theirs);
  EXPECT_FALSE(fs::exists(dir / "a" / "THEIRS.BIN.part"));
}

TEST_F(YappInTmux, AFileThatIsThereIsRefusedOnBothSides) {
  StartStations("--no-pacing", "PIXSTN");
  Put(dir / "a" / "SAME.TXT", "ours");
  Put(store / "SAME.TXT", "theirs");
  AltY("a", "SAME.TXT");
  ASSERT_TRUE(WaitLong("a", "SAME.TXT by YAPP: refused: File exists"));
  EXPECT_EQ(ReadWholeFile(store / "SAME.TXT"), "theirs");
  Send("a", "YGET Space SAME.TXT Enter");
  ASSERT_TRUE(WaitLong("a", "SAME.TXT: refused: File exists"));
  EXPECT_EQ(ReadWholeFile(dir / "a" / "SAME.TXT"), "ours");
  Send("a", "YGET Space NONE.TXT Enter");
  EXPECT_TRUE(WaitLong("a", "NONE.TXT is not here"));
}

TEST_F(YappInTmux, TwoKestrasExchangeAFile) {
  StartStations("--no-pacing", "N0CALL-2");
  const std::string bytes = EveryByte(20000, 11);
  Put(dir / "a" / "TWO.BIN", bytes);
  AltY("a", "TWO.BIN");
  ASSERT_TRUE(WaitLong("b", "TWO.BIN received by YAPP with checksums: 20000 bytes in"));
  ASSERT_TRUE(WaitLong("a", "TWO.BIN sent by YAPP with checksums: 20000 bytes in"));
  EXPECT_TRUE(ReadWholeFile(dir / "b" / "TWO.BIN") == bytes);
}

TEST_F(YappInTmux, EscOnTheReceivingSideCancelsAndKeepsThePart) {
  // 9600 bits a second on the air: 100 KB takes over a minute, time enough for Esc.
  StartStations("--no-pacing --air-rate 1200", "N0CALL-2");
  Put(dir / "a" / "SLOW.BIN", EveryByte(100 * 1024, 13));
  AltY("a", "SLOW.BIN");
  ASSERT_TRUE(WaitLong("b", " B/s"));
  Send("b", "Escape");
  ASSERT_TRUE(WaitLong("b", "SLOW.BIN: cancelled here; "));
  EXPECT_TRUE(WaitLong("b", "bytes kept for a resume"));
  EXPECT_TRUE(fs::exists(dir / "b" / "SLOW.BIN.part"));
  EXPECT_FALSE(fs::exists(dir / "b" / "SLOW.BIN"));
  // The sender learns of it once the data it handed on has gone: a pty gives no
  // CTS, so that is the whole pty buffer, and the escape back to converse mode
  // waits behind it too; the engine tests cover the sender's side of a cancel.
}

}  // namespace
