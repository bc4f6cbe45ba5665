// What the terminal looks like and has set up once it has started.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "kestra/terminal/credit_block.hpp"
#include "pc/machine/program_exit.hpp"
#include "tests/kestra/app/station_fixture.hpp"

namespace {

using testing_support::Padded;
using testing_support::Station;

TEST(StartUp, DrawsTheSplitScreenAndOpensCom3At4800Baud8N1) {
  Station station(pc::Adapter::cga);
  station.Start();
  EXPECT_EQ(station.Row(19), std::string(80, '\xCD'));
  // The name with its two blanks takes 8 columns between two runs of 36, which fills the row's 80.
  EXPECT_EQ(station.Row(21), std::string(36, '\xCD') + " KESTRA " + std::string(36, '\xCD'));
  EXPECT_EQ(station.Row(22), Padded("\xDB"));
  // The time is the fixture's default of 9:05, and the clock appears because Start runs a converse
  // pass after the start-up.
  EXPECT_EQ(station.TextAt(20, 74, 7), " 09:05 ");

  const kestra::ScreenKit& screen = station.probe.Screen();
  EXPECT_EQ(screen.LoAttr(), 0x07);
  EXPECT_EQ(screen.HiAttr(), 0x0F);
  EXPECT_EQ(screen.LoInverseAttr(), 0x70);
  EXPECT_EQ(screen.HiInverseAttr(), 0x70);
  EXPECT_FALSE(screen.SnowCheck());
  EXPECT_EQ(station.AttrAt(19, 1), 0x07);

  const kestra::PortSettings& settings = station.probe.Com().Settings;
  EXPECT_EQ(settings.port_number, 3);
  EXPECT_EQ(settings.baud_rate, 4800);
  ASSERT_FALSE(station.line->divisor_history.empty());
  // The serial chip divides a base rate of 115200, so 4800 baud needs a divisor of 115200 / 4800 =
  // 24.
  EXPECT_EQ(station.line->divisor_history.back(), 24);
  ASSERT_FALSE(station.line->line_control_history.empty());
  // In the line control register, 0x03 means 8 data bits, no parity and one stop bit.
  EXPECT_EQ(station.line->line_control_history.back(), 0x03);
  EXPECT_TRUE(station.probe.Typing().OperatorContinue());
  // Cursor words count from 0 while Row counts from 1, so row 21, column 0 is the first cell of
  // row 22, where the block marker was found above.
  EXPECT_EQ(station.probe.Split().TypingCursor(), kestra::MakeCursorWord({.row = 21, .column = 0}));
  EXPECT_EQ(station.probe.Pix().StartupVideoMode(), pc::video_mode::text80);
  EXPECT_FALSE(station.probe.StartDirectory().empty());
}

TEST(StartUp, CreditBlockFillsSeventeenLinesAndNamesEachPortsDevice) {
  pc::MachineOptions options;
  // The addresses are indexed from 0, so entry 1 is COM2. Entry 2, used further down, is COM3.
  options.com_addresses[1] = "/dev/ttyUSB7";
  Station station(options, {9, 5, 0, 0});
  station.Start();
  EXPECT_NE(station.Row(1).find("KESTRA"), std::string::npos);
  EXPECT_NE(station.Row(8).find("COM1: built-in simulated TNC"), std::string::npos);
  EXPECT_NE(station.Row(9).find("COM2: /dev/ttyUSB7"), std::string::npos);
  EXPECT_NE(station.Row(10).find("COM3: built-in simulated TNC"), std::string::npos);
  // How to begin, for the TNC the station is on (COM3 here).
  EXPECT_NE(station.Row(16).find("Enter gives the TNC's prompt; C ECHO reaches the echo"),
            std::string::npos)
      << station.Row(16);
  // On a device the TNC may be tncsim's or a real one.
  pc::MachineOptions on_device;
  on_device.com_addresses[2] = "/dev/ttyUSB0";
  Station device(on_device, {9, 5, 0, 0});
  device.Start();
  EXPECT_NE(device.Row(16).find("C CALL connects (tncsim: N0CALL-1, -2, ...)."), std::string::npos)
      << device.Row(16);
  // Row 17 counted from 0 is screen row 18, directly below the seventeen lines of the block.
  EXPECT_EQ(station.probe.Split().ReceiveCursor(),
            kestra::MakeCursorWord({.row = 17, .column = 0}));
  // The first received byte goes below the block.
  station.Receive("cmd:");
  EXPECT_EQ(station.Row(18), Padded("cmd:"));
}

TEST(StartUp, CreditBlockNamesTheRateTheLineRunsAt) {
  Station station;
  kestra::PortSettings settings;
  settings.baud_rate = 600;  // stored in a settings file, programmed as 1200
  // The block is built directly here, because it takes the stored settings and the running rate as
  // separate arguments. The text must show the second: 1200, although the settings say 600.
  const auto lines = kestra::CreditBlock(station.machine.com_addresses(), settings,
                                         kestra::RunningRate(settings.baud_rate));
  EXPECT_NE(lines[12].find("COM3, 1200 baud, 8 data bits, no parity"), std::string::npos)
      << lines[12];
}

TEST(StartUp, AMissingDeviceIsReportedAndTypingIntoItDoesNotHang) {
  pc::MachineOptions options;
  options.com_addresses[2] = "/nonexistent/ttyKESTRA";
  Station station(options, {9, 5, 0, 0});
  // Without a line passed in, the start-up opens the address from the options. Station::Start
  // would supply a fake line and hide the failure.
  station.probe.StartUp();
  ASSERT_FALSE(station.probe.Com().IsOpen());
  EXPECT_NE(pc::text_dump(station.machine.video).find("COM3 is not open: "), std::string::npos);
  station.Type("MYCALL\r");
  station.Key(pc::key::f2);
  // The typed line is still recorded although there is no open port to send it to.
  EXPECT_EQ(station.probe.Typing().LastTypedLine, "MYCALL");
  EXPECT_EQ(station.probe.Popup().Depth(), 0);
  // A cell takes 2 bytes and a row 160, so row 24, column 23 is at 23 * 160 + 22 * 2 = 3724.
  EXPECT_EQ(station.machine.video.text_page()[(24 - 1) * 160 + (23 - 1) * 2], ' ');
}

TEST(StartUp, ADeviceAnotherProgramHoldsIsNamedAsInUse) {
  // A pseudo-terminal stands in for the serial device: its slave side has a path that can be
  // opened like one, with no hardware needed.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  const int other = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The lock belongs to this one opening of the device, so a second opening conflicts with it even
  // within the same process. That lets the test play the other program itself.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  pc::MachineOptions options;
  options.com_addresses[2] = slave;
  Station station(options, {9, 5, 0, 0});
  station.probe.StartUp();
  EXPECT_FALSE(station.probe.Com().IsOpen());
  EXPECT_NE(pc::text_dump(station.machine.video)
                .find(" COM3: " + slave + " is in use by another program"),
            std::string::npos)
      << pc::text_dump(station.machine.video);
  // The port is closed while both ends of the pseudo-terminal still exist.
  station.probe.Com().ClosePort();
  close(other);
  close(master);
}

TEST(StartUp, ALineLostLaterIsReportedOnceOnARowOfItsOwn) {
  Station station;
  station.Start();
  station.Key(pc::key::esc);
  station.Receive("cmd:");
  station.line->lose("adapter unplugged");
  station.probe.ConversePass();
  // The second pass would repeat the message if the loss were reported on every pass, and row 3
  // would then not be blank.
  station.probe.ConversePass();
  EXPECT_EQ(station.Row(1), Padded("cmd:"));
  EXPECT_EQ(station.Row(2), Padded(" COM3 is not open: adapter unplugged"));
  EXPECT_EQ(station.Row(3), Padded(""));
  station.Type("abc\r");
  EXPECT_EQ(station.Row(3), Padded("abc"));
  // The first and the last occurrence are at the same place, so the text is on the screen exactly
  // once.
  EXPECT_EQ(pc::text_dump(station.machine.video).find("is not open", 0),
            pc::text_dump(station.machine.video).rfind("is not open"));
  // Back again (the line opened it anew): said once, and typing reaches it.
  station.line->come_back();
  station.probe.ConversePass();
  station.probe.ConversePass();
  EXPECT_EQ(station.Row(4), Padded(" COM3 is back: fake line"));
  // Clears what was recorded so far, so that the check below sees only the key typed after the
  // line came back.
  station.line->written.clear();
  station.Type("x");
  EXPECT_EQ(station.line->written, "x");
}

TEST(StartUp, ALineLostAndBackBetweenTwoLooksIsStillReportedOnce) {
  // As while a transfer had the screen: the converse loop never saw it closed.
  Station station;
  station.Start();
  station.Key(pc::key::esc);
  station.Receive("cmd:");
  station.line->lose("device closed");
  station.line->come_back();
  station.probe.ConversePass();
  station.probe.ConversePass();
  // The reason for the loss must outlast the return of the line, as both happen before the first
  // pass that could notice them. The two messages still come in the order of the events.
  EXPECT_EQ(station.Row(2), Padded(" COM3 is not open: device closed"));
  EXPECT_EQ(station.Row(3), Padded(" COM3 is back: fake line"));
  EXPECT_EQ(station.Row(4), Padded(""));
}

TEST(StartUp, TooLittleHeapEndsWithAReportBeforeThePortIsOpened) {
  pc::MachineOptions options;
  options.heap_bytes = 4001 + 2 * 16384;
  Station station(options, {9, 5, 0, 0});
  try {
    station.probe.StartUp(std::make_unique<testing_support::FakeSerialLine>());
    // Reached only if no exception came, since the start-up is expected to leave through
    // ProgramExit.
    FAIL() << "started without the heap for its blocks";
  } catch (const pc::ProgramExit& exit) {
    // Running out of memory during start-up counts as a failed run. The pop-up case in the next
    // test ends with code 0.
    EXPECT_NE(exit.code, 0);
  }
  EXPECT_FALSE(station.probe.Com().IsOpen());
  EXPECT_NE(station.kestra.ExitReport().find("out of memory"), std::string::npos);
  // It got as far as the second start-up screen, which replaced the first.
  EXPECT_EQ(station.Row(1), Padded("Initializing...  "));
  EXPECT_EQ(station.Cursor(), std::make_pair(2, 1));
}

TEST(StartUp, APopUpWithoutHeapEndsWithTheMessageKeptForAfterTheScreen) {
  pc::MachineOptions options;
  options.heap_bytes = 4016 + 3 * 16384 + 3000;  // the start-up blocks, not a saved page
  Station station(options, {9, 5, 0, 0});
  // This must succeed, so it stays outside the try block: an exit here would be the wrong failure.
  station.Start();
  station.PressKey(pc::key::alt_key('h'));
  try {
    // PressKey only queued the key. It is read in a converse pass, so the exit is thrown from
    // here.
    station.Settle();
    FAIL() << "the help screen opened without the heap for it";
  } catch (const pc::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  EXPECT_FALSE(station.probe.Com().IsOpen());  // the port let its line go
  EXPECT_NE(station.kestra.ExitReport().find("Out of Memory!!!"), std::string::npos);
}

}  // namespace
