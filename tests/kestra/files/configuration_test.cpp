/*
 * Checks how the 78-byte configuration record travels between KESTRA.CNF, the screen's colours and
 * the serial port settings. Most cases write a file, call LoadConfig, look at what reached the
 * screen and the shared port settings, then call SaveConfig and compare the bytes on disk. A load
 * replaces the record, while a save takes the colours and snow flag from the screen, so a case
 * changes the screen in between to make a save visible. The last cases put obstacles in the way of
 * a save: a read-only file, a directory, special files and a full disk. LastSave then has to hold
 * the reason while whatever stood under the name stays as it was.
 */
#include "kestra/files/configuration.hpp"

#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/kestra/files/files_desk.hpp"
#include "tests/support/file_kinds.hpp"

namespace testing_support {
namespace {

using kestra::ConfigRecord;
using Bytes = std::vector<std::uint8_t>;

class ConfigurationTest : public FilesDesk {
 protected:
  void WriteFile(const Bytes& bytes, const std::string& name = "KESTRA.CNF") {
    std::ofstream(disk / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // A missing file gives an empty vector, so comparing the result with an expected record also
  // fails when nothing was written.
  Bytes ReadFile(const std::string& name = "KESTRA.CNF") {
    std::ifstream in(disk / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static Bytes Encoded(const ConfigRecord& record) {
    const auto bytes = record.Encode();
    return Bytes(bytes.begin(), bytes.end());
  }

  kestra::PortSettings port;  // the driver's start values: COM3, 4800, 8N1
  // Holds on to the port settings above, which is how a case sees the effect of a load by reading
  // port; port therefore has to be declared first.
  kestra::Configuration config{kit, machine.files, machine.timing(), port};
};

// The default record names COM1 at 1200 baud, yet the port stays at COM3 and 4800: without a file
// the colours are applied but the port fields are not.
TEST_F(ConfigurationTest, WithoutAFileTheDefaultsHoldAndThePortKeepsItsStartValues) {
  config.LoadConfig();
  EXPECT_EQ(screen.LoAttr(), 0x07);
  EXPECT_EQ(screen.HiAttr(), 0x0F);
  EXPECT_EQ(screen.LoInverseAttr(), 0x70);
  EXPECT_EQ(screen.HiInverseAttr(), 0x70);
  EXPECT_EQ(machine.console.text_attr(), 0x07);
  EXPECT_EQ(config.Record.snow_checking, 0);
  EXPECT_EQ(port.port_number, 3);
  EXPECT_EQ(port.baud_rate, 4800);
  EXPECT_EQ(port.data_bits, 8);
  EXPECT_EQ(port.parity, 0);
  EXPECT_EQ(port.stop_bits, 1);

  // The defaults as they are written, name fields and reserved bytes zero-padded.
  Bytes expected(78, 0);
  expected[1] = 7;
  expected[3] = 15;
  const std::string first = "tenbuf.dat", second = "CONFIG.TNC";
  // Names are stored as a length byte followed by a 25-byte field, here 5 to 29, and the second
  // name likewise at 43 and 44 to 68.
  expected[4] = static_cast<std::uint8_t>(first.size());
  std::copy(first.begin(), first.end(), expected.begin() + 5);
  expected[35] = 1;
  // The baud rate is stored low byte first: 1200 is 0x04B0, so B0 then 04.
  expected[38] = 1200 & 0xFF;
  expected[39] = 1200 >> 8;
  expected[40] = 'E';
  expected[41] = '1';
  expected[42] = '8';
  expected[43] = static_cast<std::uint8_t>(second.size());
  std::copy(second.begin(), second.end(), expected.begin() + 44);
  expected[70] = 1;
  EXPECT_EQ(Encoded(config.Record), expected);
}

// A record with bytes in every field survives decoding and encoding unchanged.
TEST_F(ConfigurationTest, RecordRoundTripsEveryByte) {
  Bytes bytes(78);
  // Stepping by 7 modulo 256 gives 78 different values, so swapped fields would show. The name
  // lengths at 4 and 43 become 31 and 48, more than the 25 bytes of their fields, and even these
  // must survive.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  EXPECT_EQ(Encoded(ConfigRecord::Decode(std::span<const std::uint8_t, 78>(bytes.data(), 78))),
            bytes);
}

// Letters match in upper case only and anything unknown falls back: parity to even, stop bits to
// 1, data bits to 7. So 'o' gives even parity, not odd.
TEST_F(ConfigurationTest, PortLettersFollowTheirRules) {
  struct Case {
    std::uint8_t parity, stop_bits, word_length;
    int want_parity, want_stop, want_data;
  } cases[] = {
      {'E', '1', '8', 1, 1, 8}, {'O', '2', '7', 2, 2, 7}, {'N', '1', '8', 0, 1, 8},
      {'X', '3', '5', 1, 1, 7}, {'e', '2', '8', 1, 2, 8}, {'o', '0', '9', 1, 1, 7},
  };
  for (const Case& c : cases) {
    ConfigRecord record;
    record.parity = c.parity;
    record.stop_bits = c.stop_bits;
    record.word_length = c.word_length;
    kestra::PortSettings settings;
    kestra::ApplyPortFields(record, settings);
    EXPECT_EQ(settings.parity, c.want_parity) << c.parity;
    EXPECT_EQ(settings.stop_bits, c.want_stop) << c.stop_bits;
    EXPECT_EQ(settings.data_bits, c.want_data) << c.word_length;
  }
}

TEST_F(ConfigurationTest, ComPortOutsideOneToFourKeepsTheStartPortAndTheByte) {
  for (const std::uint8_t com : {0, 5, 255, 2}) {
    ConfigRecord record;
    record.com_port = com;
    WriteFile(Encoded(record));
    // LoadConfig leaves the port number alone for a bad byte, so each pass starts from COM3 again
    // rather than from the previous pass's result.
    port = {};
    config.LoadConfig();
    EXPECT_EQ(port.port_number, com == 2 ? 2 : 3) << int(com);
    EXPECT_EQ(config.Record.com_port, com);
    config.SaveConfig();
    EXPECT_EQ(ReadFile()[70], com);
  }
}

// A background keeps only its low three bits: 12 becomes 4, and with foreground 14 gives 4Eh. The
// inverse swaps the two before reducing, so 14 becomes background 6 while 12 stays whole as the
// foreground, giving 6Ch.
TEST_F(ConfigurationTest, SavedColoursComeBackWithTheBackgroundReduced) {
  ConfigRecord record;
  record.lo_background = 12;
  record.lo_foreground = 14;
  record.hi_background = 1;
  record.hi_foreground = 15;
  record.baud_rate = 600;  // not a rate of the driver: kept as it is
  record.options = {9, 9, 9, 9, 9, 9, 9, 9};
  record.reserved = {1, 2, 3, 4, 5, 6, 7};
  Bytes file = Encoded(record);
  file.resize(100, 0xAA);  // only the first record counts
  WriteFile(file);
  config.LoadConfig();
  EXPECT_EQ(screen.LoAttr(), 0x4E);
  EXPECT_EQ(screen.LoInverseAttr(), 0x6C & 0x7F);
  EXPECT_EQ(screen.HiAttr(), 0x1F);
  EXPECT_EQ(screen.HiInverseAttr(), 0x71);
  EXPECT_EQ(port.baud_rate, 600);
  EXPECT_EQ(port.port_number, 1);
  EXPECT_EQ(port.parity, 1);

  // The file held 0 for snow checking, so the 1 expected at byte 69 can only come from the screen.
  screen.SetSnowCheck(true);
  config.SaveConfig();
  EXPECT_TRUE(config.LastSave()) << config.LastSave().error();
  const Bytes saved = ReadFile();
  ASSERT_EQ(saved.size(), 78u);
  EXPECT_EQ(saved[0], 4);
  EXPECT_EQ(saved[1], 14);
  EXPECT_EQ(saved[2], 1);
  EXPECT_EQ(saved[3], 15);
  // Of the eight nines loaded, just the one at index 5 survives; index 4 comes out as 1 and the
  // others as 0.
  EXPECT_EQ(Bytes(saved.begin() + 30, saved.begin() + 38), (Bytes{0, 0, 0, 0, 1, 9, 0, 0}));
  EXPECT_EQ(saved[38] | (saved[39] << 8), 600);
  EXPECT_EQ(saved[69], 1);
  EXPECT_EQ(Bytes(saved.begin() + 71, saved.end()), (Bytes{1, 2, 3, 4, 5, 6, 7}));
  // The pop-up is gone again.
  EXPECT_EQ(popup.Depth(), 0);
}

// One byte short is enough to reject the whole record. The COM byte at 70 is still inside the 77
// bytes, but the port stays at 3, so nothing is taken from a partial record.
TEST_F(ConfigurationTest, AShortFileCountsAsMissing) {
  ConfigRecord record;
  record.lo_foreground = 14;
  record.com_port = 2;
  Bytes file = Encoded(record);
  file.resize(77);
  WriteFile(file);
  config.LoadConfig();
  EXPECT_EQ(config.Record, ConfigRecord{});
  EXPECT_EQ(screen.LoAttr(), 0x07);
  EXPECT_EQ(port.port_number, 3);
}

TEST_F(ConfigurationTest, AnyLetterCaseOfTheNameIsReadAndReplaced) {
  ConfigRecord record;
  record.lo_foreground = 3;
  WriteFile(Encoded(record), "kestra.cnf");
  config.LoadConfig();
  EXPECT_EQ(screen.LoAttr(), 0x03);
  screen.SetAttrs({.lo = 0x05,
                   .hi = screen.HiAttr(),
                   .lo_inverse = screen.LoInverseAttr(),
                   .hi_inverse = screen.HiInverseAttr()});
  config.SaveConfig();
  // The save must reuse the spelling found on disk; on a case-sensitive host a second file in
  // capitals would otherwise appear beside it.
  EXPECT_EQ(ReadFile("kestra.cnf")[1], 5);
  EXPECT_FALSE(std::filesystem::exists(disk / "KESTRA.CNF"));
}

// A save that cannot be made says so in its pop-up and leaves the old file whole.
TEST_F(ConfigurationTest, AFailedSaveIsReportedAndLosesNothing) {
  ConfigRecord record;
  record.lo_foreground = 3;
  const Bytes old = Encoded(record);
  WriteFile(old);
  ::chmod((disk / "KESTRA.CNF").c_str(), 0444);
  config.LoadConfig();
  screen.SetAttrs({.lo = 0x05,
                   .hi = screen.HiAttr(),
                   .lo_inverse = screen.LoInverseAttr(),
                   .hi_inverse = screen.HiInverseAttr()});
  std::string shown;
  display->look = [&](const pc::Video& video) { shown = pc::text_at(video, 16, 26, 29); };
  config.SaveConfig();
  ASSERT_FALSE(config.LastSave());
  EXPECT_EQ(config.LastSave().error(), "the file is read-only");
  // The hook reads 29 columns, so the expected text stops in the middle of "read-only".
  EXPECT_EQ(shown, " NOT SAVED: the file is read-");
  EXPECT_EQ(ReadFile(), old);

  // A directory in the way of the name.
  ::chmod((disk / "KESTRA.CNF").c_str(), 0644);
  std::filesystem::remove(disk / "KESTRA.CNF");
  disk.make_dir("KESTRA.CNF");
  config.SaveConfig();
  ASSERT_FALSE(config.LastSave());
  EXPECT_EQ(config.LastSave().error(), "a directory has that name");
  EXPECT_EQ(popup.Depth(), 0);
}

// Something other than a file under the name is neither read nor written, and
// neither can stall the program: a FIFO that nobody reads would hold an open for
// writing (and with it Ctrl-F10 and every key after it) for ever.
TEST_F(ConfigurationTest, WhatIsNotAFileIsNeitherReadNorWrittenAndStallsNothing) {
  for (const FileKindCase& c : SpecialFileKinds()) {
    SCOPED_TRACE(c.what);
    const std::string path = disk / "KESTRA.CNF";
    std::filesystem::remove_all(path);
    ASSERT_TRUE(MakeFileKind(path, c.kind));
    // Set up before the load so that it covers both the load and the save; Released() must still
    // be false afterwards.
    const FifoRelease release(path);
    config.LoadConfig();
    EXPECT_EQ(config.Record, ConfigRecord{});
    std::string shown;
    display->look = [&](const pc::Video& video) {
      // Collects every row in this range, because the reason differs with the kind of file and
      // only the NOT SAVED text is looked for.
      for (int row = 13; row <= 17; ++row) shown += pc::text_at(video, row, 26, 29) + "|";
    };
    screen.SetAttrs({.lo = 0x1E,
                     .hi = screen.HiAttr(),
                     .lo_inverse = screen.LoInverseAttr(),
                     .hi_inverse = screen.HiInverseAttr()});
    config.SaveConfig();
    EXPECT_FALSE(release.Released()) << "the save waited on the FIFO";
    ASSERT_FALSE(config.LastSave());
    EXPECT_FALSE(config.LastSave().error().empty());
    EXPECT_NE(shown.find(" NOT SAVED: "), std::string::npos) << shown;
    EXPECT_EQ(KindAt(path), KindOf(c.kind));
    EXPECT_EQ(popup.Depth(), 0);
  }
}

// A small file system of its own, mounted where the program writes and filled up.
class FullDisk {
 public:
  explicit FullDisk(const std::string& directory) : directory_(directory) {
    // Mounting needs privileges, so a failure is only remembered here and the case using it skips
    // itself.
    mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=16k") == 0;
  }
  ~FullDisk() {
    // MNT_DETACH takes the mount out of the tree even while something still uses it, such as a
    // current directory inside it.
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string directory_;
  bool mounted_ = false;
};

TEST_F(ConfigurationTest, AFullDiskKeepsTheOldFile) {
  disk.make_dir("small");
  FullDisk small(disk / "small");
  if (!small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  ASSERT_TRUE(machine.files.change_directory("small"));
  const Bytes old = Encoded(ConfigRecord{});
  // Written before the filler, while there is still room for it.
  WriteFile(old, "small/KESTRA.CNF");
  {
    std::ofstream filler(disk / "small/filler", std::ios::binary);
    const std::string block(1024, 'x');
    // 64 blocks of 1 KiB are four times the 16 KiB available, so the stream fails and ends the
    // loop. Flushing each block makes the failure show at once instead of staying in the buffer.
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  // Makes the record to be saved differ from the old one, so that unchanged bytes on disk prove
  // the old file was kept.
  screen.SetAttrs({.lo = 0x1E,
                   .hi = screen.HiAttr(),
                   .lo_inverse = screen.LoInverseAttr(),
                   .hi_inverse = screen.HiInverseAttr()});
  config.SaveConfig();
  ASSERT_FALSE(config.LastSave());
  EXPECT_EQ(config.LastSave().error(), "No space left on device");
  EXPECT_EQ(ReadFile("small/KESTRA.CNF"), old);
  // No half-written temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(disk / "small")) {
    ++entries;
  }
  // The two are KESTRA.CNF and the filler.
  EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace testing_support
