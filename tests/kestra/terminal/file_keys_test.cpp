// The hot keys that reach the files subsystem, on a started station whose
// current directory is a temporary one.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestra/files/config_record.hpp"
#include "tests/kestra/app/station_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Maps drive D onto the temporary directory, so files a test writes there are the ones the program
// sees on D.
pc::MachineOptions OnDisk(const testing_support::TempDir& disk) {
  pc::MachineOptions options;
  options.drives = {{'D', disk.path()}};
  return options;
}

// Member order matters: station is built from disk and its hook reads on_wait, so both are
// declared first and outlive it. The station is not started on construction, which lets a test put
// files on the disk before calling Start.
class FileKeys : public ::testing::Test {
 protected:
  // D must be the current drive before the station starts, because start-up reads KESTRA.CNF from
  // the current directory.
  void Start() {
    static_cast<void>(station.machine.files.set_current_drive('D'));
    station.Start();
  }
  void WriteConfig(const kestra::ConfigRecord& record) {
    const auto bytes = record.Encode();
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before any later Start reads it.
    std::ofstream(disk / "KESTRA.CNF", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  Bytes ReadConfig() {
    std::ifstream in(disk / "KESTRA.CNF", std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that can't be opened yields an
    // empty vector, so callers check the size before indexing.
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Queues the whole sequence before settling once, so a dialog opened by the first key finds its
  // answers already waiting.
  void Press(std::initializer_list<std::uint16_t> words) {
    for (const auto word : words) station.PressKey(word);
    station.Settle();
  }

  testing_support::TempDir disk;
  // Runs whenever the program waits with no key queued.
  testing_support::SnoopDisplay::Hook on_wait;
  testing_support::Station station{OnDisk(disk),
                                   {9, 5, 0, 0},
                                   std::make_unique<testing_support::SnoopDisplay>(
                                       [this](const pc::Video& video, pc::Keyboard& keyboard) {
                                         // The lambda captures this and looks at on_wait on each
                                         // call, so a test may set the hook after the station is
                                         // built, or leave it empty.
                                         if (on_wait && keyboard.size() == 0)
                                           on_wait(video, keyboard);
                                       })};
};

TEST_F(FileKeys, StartUpTakesColoursAndPortFromKestraCnf) {
  kestra::ConfigRecord record;
  record.lo_background = 1;
  record.lo_foreground = 14;
  record.hi_background = 1;
  record.hi_foreground = 15;
  record.baud_rate = 9600;
  record.parity = 'N';
  record.com_port = 2;
  record.snow_checking = 1;
  WriteConfig(record);
  Start();
  // An attribute holds the background in its high four bits and the foreground in the low four: 1
  // and 14 give 0x1E, 1 and 15 give 0x1F.
  EXPECT_EQ(station.probe.Screen().LoAttr(), 0x1E);
  EXPECT_EQ(station.probe.Screen().HiAttr(), 0x1F);
  EXPECT_TRUE(station.probe.Screen().SnowCheck());
  const kestra::PortSettings& port = station.probe.Com().Settings;
  EXPECT_EQ(port.port_number, 2);
  EXPECT_EQ(port.baud_rate, 9600);
  // The record keeps parity as a letter while the live settings keep a number: 'N' becomes 0, and
  // 'O' becomes 2 in the F3 test below.
  EXPECT_EQ(port.parity, 0);
  ASSERT_FALSE(station.line->divisor_history.empty());
  // The divisor is 115200 / 9600 = 12, or 0x0C.
  EXPECT_EQ(station.line->divisor_history.back(), 0x000C);
  EXPECT_EQ(station.AttrAt(19, 1), 0x1E);  // the rule row, drawn in LoAttr
}

TEST_F(FileKeys, F10ShowsTheDirectoryAndDrainsWaitingKeys) {
  // B is written before A, yet the view is expected to list A first.
  disk.write("B.PIX", 5);
  disk.write("A.PIX", 5);
  Start();
  const std::string page = station.Page();
  std::string view;
  // Once the view waits for its key: look, then press F4 (two codes) and one more.
  on_wait = [&](const pc::Video& video, pc::Keyboard& keyboard) {
    // Acts on the first wait only; without this the later waits of the terminal would overwrite
    // the view and queue more keys.
    if (!view.empty()) return;
    view = pc::text_dump(video);
    keyboard.push(pc::key::function_key(4));
    keyboard.push(pc::keystroke_for_char('x'));
  };
  Press({pc::key::f10, pc::key::enter});  // Enter at the mask prompt: all files
  EXPECT_NE(view.find(" A.PIX           B.PIX"), std::string::npos) << view;
  EXPECT_NE(view.find("                   Hit any key to return.\n"), std::string::npos) << view;
  EXPECT_EQ(testing_support::ChangedCells(page, station.Page()), "");
  // Typed characters go to the line at once, so an 'x' left in the queue after the view closed
  // would show up here.
  EXPECT_EQ(station.line->written, "");
  EXPECT_EQ(station.probe.Popup().Depth(), 0);
}

TEST_F(FileKeys, CtrlF5DeletesAndReportsInTheReceiveWindow) {
  disk.write("GONE.PIX", 5);
  Start();
  Press({pc::key::function_key(5, false, true), pc::key::enter, pc::key::enter,
         pc::keystroke_for_char('y'), 0x1E01});
  EXPECT_FALSE(std::filesystem::exists(disk / "GONE.PIX"));
  bool found = false;
  // The report's row depends on what the window already holds, so all the rows from 1 to 18 are
  // searched.
  for (int row = 1; row <= 18; ++row)
    found = found || station.Row(row).starts_with("GONE.PIX Deleted ***");
  EXPECT_TRUE(found) << pc::text_dump(station.machine.video);
  EXPECT_EQ(station.probe.Popup().Depth(), 0);
}

TEST_F(FileKeys, CtrlF10SavesAndF3ReopensOnTheChoice) {
  Start();
  // F3: 9600, odd, 2 stop bits, 7 bits, COM port kept.
  Press({pc::key::function_key(3), pc::keystroke_for_char('7'), pc::key::enter,
         pc::keystroke_for_char('o'), pc::keystroke_for_char('2'), pc::keystroke_for_char('7'),
         pc::key::enter});
  const kestra::PortSettings& port = station.probe.Com().Settings;
  EXPECT_EQ(port.baud_rate, 9600);
  EXPECT_EQ(port.parity, 2);
  // This test writes no KESTRA.CNF, so 3 is the port the station came up with, and the last Enter
  // keeps it.
  EXPECT_EQ(port.port_number, 3);
  Press({pc::key::function_key(10, false, true)});
  const Bytes saved = ReadConfig();
  // Must stop the test on a short file, since the checks below index up to byte 70.
  ASSERT_EQ(saved.size(), 78u);
  // The rate is stored low byte first: 9600 is 0x2580, so byte 38 holds 0x80 and byte 39 holds
  // 0x25.
  EXPECT_EQ(saved[38] | (saved[39] << 8), 9600);
  EXPECT_EQ(saved[40], 'O');
  EXPECT_EQ(saved[41], '2');
  EXPECT_EQ(saved[42], '7');
  EXPECT_EQ(saved[70], 3);
  EXPECT_EQ(station.probe.Popup().Depth(), 0);
}

// --baud runs the line at its rate past the rate table, and the start-up screen
// names that rate; KESTRA.CNF keeps its own: Ctrl-F10 saves the file's rate, and
// F3 starts on it and, once closed, runs its choice in place of --baud.
TEST(FileKeysWithBaud, TheLineRunsAtBaudWhileKestraCnfKeepsItsOwnRate) {
  // The fixture isn't used because the baud option and the line factory have to be set before the
  // station is built.
  testing_support::TempDir disk;
  kestra::ConfigRecord record;
  record.baud_rate = 9600;
  record.parity = 'N';
  record.stop_bits = '1';
  record.word_length = '8';
  record.com_port = 3;
  const auto written = record.Encode();
  std::ofstream(disk / "KESTRA.CNF", std::ios::binary)
      .write(reinterpret_cast<const char*>(written.data()), written.size());
  const auto read_config = [&disk] {
    std::ifstream in(disk / "KESTRA.CNF", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  const Bytes before = read_config();

  pc::MachineOptions options = OnDisk(disk);
  options.baud = 115200;
  // The line F3 opens anew.
  testing_support::LineRecord reopened;
  // Gives the reopened line a record of its own, so its divisors can't be confused with those of
  // the first line. The factory holds a reference to that record, which is therefore declared
  // before the station.
  options.sim_line = [&reopened](pc::Clock&, pc::Waker&) -> std::unique_ptr<pc::SerialLine> {
    return std::make_unique<testing_support::FakeSerialLine>(reopened);
  };
  testing_support::Station station(options, {9, 5, 0, 0});
  static_cast<void>(station.machine.files.set_current_drive('D'));
  station.Start();
  ASSERT_FALSE(station.line->divisor_history.empty());
  // 115200 / 115200 = 1: the line runs at the --baud rate, while the settings checked next still
  // hold the file's 9600.
  EXPECT_EQ(station.line->divisor_history.back(), 1);
  EXPECT_EQ(station.probe.Com().Settings.baud_rate, 9600);
  bool named = false;
  for (int row = 1; row <= 18; ++row)
    named = named || station.Row(row).find("COM3, 115200 baud, 8 data bits") != std::string::npos;
  EXPECT_TRUE(named) << pc::text_dump(station.machine.video);

  station.Key(pc::key::function_key(10, false, true));  // Ctrl-F10
  const Bytes saved = read_config();
  ASSERT_EQ(saved.size(), 78u);
  // The rate, parity, stop bits, word length and COM port as the file had them.
  for (const std::size_t i : {38u, 39u, 40u, 41u, 42u, 70u})
    EXPECT_EQ(saved[i], before[i]) << "byte " << i;
  // Saving leaves the running line alone; it is still at 115200.
  EXPECT_EQ(station.line->divisor_history.back(), 1);

  // F3, Enter on the rate it starts on (the file's 9600), N, 1, 8, COM port kept.
  for (const std::uint16_t key :
       {pc::key::function_key(3), pc::key::enter, pc::keystroke_for_char('n'),
        pc::keystroke_for_char('1'), pc::keystroke_for_char('8'), pc::key::enter})
    station.PressKey(key);
  station.Settle();
  // An entry here proves that F3 opened a new line through the factory.
  ASSERT_FALSE(reopened.divisor_history.empty());
  // 115200 / 9600 = 12, so the new line has left the --baud rate for the one chosen in the dialog.
  EXPECT_EQ(reopened.divisor_history.back(), 12);
  EXPECT_EQ(station.probe.Com().LineRate(), 9600u);
  EXPECT_EQ(station.probe.Popup().Depth(), 0);
}

TEST_F(FileKeys, AltDAndAltGReachTheirDialogs) {
  disk.make_dir("pix");
  Start();
  Press({pc::key::alt_key('d'), pc::key::enter, pc::keystroke_for_char('p'),
         pc::keystroke_for_char('i'), pc::keystroke_for_char('x'), pc::key::enter});
  EXPECT_EQ(station.machine.files.current_directory(), "D:" + disk / "pix");
  // Read before the dialog opens, so the check compares against the actual starting colour and not
  // an assumed default.
  const std::uint8_t lo = station.probe.Screen().LoAttr();
  Press({pc::key::alt_key('g'), pc::key::function_key(2), pc::key::function_key(10),
         pc::keystroke_for_char('y')});
  // Adding 0x10 raises the background by one and leaves the foreground as it was; 0x1E, for
  // example, would become 0x2E.
  EXPECT_EQ(station.probe.Screen().LoAttr(), lo + 0x10);
  EXPECT_EQ(station.probe.Popup().Depth(), 0);
}

}  // namespace
