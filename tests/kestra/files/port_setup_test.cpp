/*
 * Checks the arithmetic of the rate table, then drives the port dialog with scripted keys. Each
 * dialog test sets up two stores, com.Settings for what the line runs with and record for what is
 * saved, and compares both after the dialog returns, since they may rightly differ. The keys
 * answer five questions in a fixed order: rate, parity, stop bits, data bits, port. A
 * pseudo-terminal serves as COM2, so opening the port and setting its speed go through real system
 * calls.
 */
#include "kestra/files/port_setup.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/kestra/files/files_desk.hpp"

namespace testing_support {
namespace {

using kestra::MoveRateSelection;
using kestra::RateMove;

// Selections 0-3 are the left column and 4-7 the right. Down from 3 goes to 4 at the top of the
// next column; Right from 4 goes to 1, the start of the next row. Up undoes Down and Left undoes
// Right.
TEST(RateTable, MovesWrapDownColumnsAndAcrossInReadingOrder) {
  const int down[] = {1, 2, 3, 4, 5, 6, 7, 0};
  const int up[] = {7, 0, 1, 2, 3, 4, 5, 6};
  const int right[] = {4, 5, 6, 7, 1, 2, 3, 0};
  const int left[] = {7, 4, 5, 6, 0, 1, 2, 3};
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(MoveRateSelection(s, RateMove::Down), down[s]) << s;
    EXPECT_EQ(MoveRateSelection(s, RateMove::Up), up[s]) << s;
    EXPECT_EQ(MoveRateSelection(s, RateMove::Right), right[s]) << s;
    EXPECT_EQ(MoveRateSelection(s, RateMove::Left), left[s]) << s;
  }
  // A rate missing from the table gives 3, the place of 1200, whether it is too high or in
  // between; 110 is found at 0.
  EXPECT_EQ(kestra::RateIndexOf(19200), 3);
  EXPECT_EQ(kestra::RateIndexOf(600), 3);
  EXPECT_EQ(kestra::RateIndexOf(110), 0);
}

// A pty stands in for the serial device of COM2.
class Pty {
 public:
  // The slave can be opened only after grantpt and unlockpt. If a step fails the name stays empty,
  // which the test that opens COM2 checks for.
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      name_ = ::ptsname(master_);
    }
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& name() const { return name_; }
  // Speed belongs to the terminal, not to one descriptor, so a second opening of the slave sees
  // what the port has set. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
  speed_t speed() const {
    termios settings{};
    const int slave = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
    ::tcgetattr(slave, &settings);
    ::close(slave);
    return ::cfgetospeed(&settings);
  }

 private:
  int master_ = -1;
  std::string name_;
};

class PortSetupTest : public FilesDesk {
 protected:
  // Static, because the base class constructor needs the name before any ordinary member of this
  // class exists.
  static inline Pty pty;
  PortSetupTest() : FilesDesk(pty.name()) {}
  // Enter for the rate, then the line-setting answers.
  void Run(std::initializer_list<std::uint16_t> keys) {
    Keys(keys);
    dialog.PortSetupDialog();
  }
  kestra::ComPort com{machine, machine.timing()};
  kestra::ConfigRecord record;
  // Members are built in the order declared, so com and record must stand above the dialog that
  // receives them.
  kestra::PortSetup dialog{kit, com, record};
};

// A rate the driver cannot program runs at 1200, where the bar starts.
TEST_F(PortSetupTest, UnknownRateStartsOn1200AndEnterTakesIt) {
  com.Settings.baud_rate = 600;
  com.Settings.parity = 0;
  int bar_row = 0, bar_column = 0;
  display->look = [&](const pc::Video& video) {
    // Looks go on for the later questions, so the first bar position found is kept.
    if (bar_row != 0) return;
    for (int row = 6; row <= 9; ++row) {
      for (const int column : {28, 48}) {
        if (pc::attr_at(video, row, column) == screen.HiInverseAttr()) {
          bar_row = row;
          bar_column = column;
        }
      }
    }
  };
  Run({pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter});
  EXPECT_EQ(bar_row, 9);
  EXPECT_EQ(bar_column, 28);
  EXPECT_EQ(com.Settings.baud_rate, 1200);
  EXPECT_EQ(record.baud_rate, 1200);
  EXPECT_EQ(com.Settings.port_number, 3);
  EXPECT_EQ(record.com_port, 3);
  EXPECT_EQ(popup.Depth(), 0);
}

// Enter through the dialog keeps what the line runs with, whatever the record
// says; the record then holds the same letters.
TEST_F(PortSetupTest, EnterKeepsTheSettingsTheLineRunsWith) {
  struct Case {
    std::int16_t parity, stop_bits, data_bits;
    std::uint8_t record_letters[3];
    std::string shown;
    std::uint8_t saved[3];
  };
  const Case cases[] = {
      {0, 1, 8, {'E', '1', '8'}, "N18", {'N', '1', '8'}},  // no file: 8N1, record 8E1
      {2, 2, 7, {'x', '1', '8'}, "O27", {'O', '2', '7'}},
      {1, 1, 8, {'N', '2', '7'}, "E18", {'E', '1', '8'}},
  };
  for (const Case& c : cases) {
    com.Settings = {};
    com.Settings.parity = c.parity;
    com.Settings.stop_bits = c.stop_bits;
    com.Settings.data_bits = c.data_bits;
    record.parity = c.record_letters[0];
    record.stop_bits = c.record_letters[1];
    record.word_length = c.record_letters[2];
    std::string shown;
    display->look = [&](const pc::Video& video) {
      for (int row = 15; row <= 17; ++row) {
        const std::string text = pc::text_at(video, row, 24, 31);
        const std::size_t at = text.find_last_not_of(' ');
        // Each row adds its letter once, however many looks follow: row 15 only while shown is
        // empty, row 16 below two letters, row 17 below three. "N18" thus reads parity, stop bits,
        // data bits.
        if (at != std::string::npos && shown.size() < static_cast<std::size_t>(row - 14)) {
          shown += text[at];
        }
      }
    };
    Run({pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter});
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(com.Settings.parity, c.parity);
    EXPECT_EQ(com.Settings.stop_bits, c.stop_bits);
    EXPECT_EQ(com.Settings.data_bits, c.data_bits);
    EXPECT_EQ(record.parity, c.saved[0]);
    EXPECT_EQ(record.stop_bits, c.saved[1]);
    EXPECT_EQ(record.word_length, c.saved[2]);
  }
}

// A rate above the table (given on the command line) is kept by Enter alone.
TEST_F(PortSetupTest, RatesOutsideTheTable) {
  com.Settings.baud_rate = 19200;
  record.baud_rate = 2400;
  std::string note;
  display->look = [&](const pc::Video& video) { note = pc::text_at(video, 10, 18, 41); };
  Run({pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter});
  EXPECT_EQ(note, "Now 19200 baud, which <ENTER> alone keeps");
  EXPECT_EQ(com.Settings.baud_rate, 19200);
  // The kept rate stays with the line and is not saved, unlike the 600 case, where Enter writes
  // 1200 to both.
  EXPECT_EQ(record.baud_rate, 2400);

  com.Settings.baud_rate = 19200;
  Run({pc::key::down, pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter,
       pc::key::enter});
  EXPECT_EQ(com.Settings.baud_rate, 1800);  // Down from the 1200 it would start on
}

TEST_F(PortSetupTest, DigitsArrowsAndAnswersAsTyped) {
  std::string parity_row;
  display->look = [&](const pc::Video& video) { parity_row = pc::text_at(video, 15, 24, 31); };
  // '7' jumps to 9600; Left then Right come back to it. Keys not asked for are ignored.
  Run({pc::keystroke_for_char('7'), pc::key::left, pc::key::right, pc::keystroke_for_char('9'),
       pc::key::enter, pc::keystroke_for_char('x'), pc::key::end, pc::keystroke_for_char('o'),
       pc::keystroke_for_char('2'), pc::keystroke_for_char('7'), pc::keystroke_for_char('5'),
       pc::keystroke_for_char('2')});
  // The '9' selects nothing, so 9600 stands. Parity then passes over 'x' and End before 'o'; '2'
  // and '7' set stop and data bits, and the port question passes over '5' before '2'.
  EXPECT_EQ(com.Settings.baud_rate, 9600);
  EXPECT_EQ(parity_row, " Parity (Even, Odd, or None) o ");
  EXPECT_EQ(record.parity, 'O');
  EXPECT_EQ(com.Settings.parity, 2);
  EXPECT_EQ(record.stop_bits, '2');
  EXPECT_EQ(com.Settings.stop_bits, 2);
  EXPECT_EQ(record.word_length, '7');
  EXPECT_EQ(com.Settings.data_bits, 7);
  // COM2 is opened at once on its device, at the new rate.
  EXPECT_EQ(com.Settings.port_number, 2);
  EXPECT_EQ(record.com_port, 2);
  ASSERT_FALSE(pty.name().empty());
  EXPECT_TRUE(com.IsOpen()) << com.OpenError();
  // The speed is read while the port is still open, before ClosePort gives up the line.
  EXPECT_EQ(pty.speed(), B9600);
  com.ClosePort();
}

TEST_F(PortSetupTest, AnUnusablePortByteInTheRecordIsKeptByEnter) {
  record.com_port = 9;
  record.parity = 'x';
  com.Settings.parity = 2;
  Run({pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter});
  // Enter leaves the odd port byte alone while the line stays on 3, yet the equally odd parity
  // letter is replaced by the line's own, 2 becoming 'O'.
  EXPECT_EQ(record.com_port, 9);
  EXPECT_EQ(com.Settings.port_number, 3);
  EXPECT_EQ(record.parity, 'O');
  EXPECT_EQ(com.Settings.parity, 2);
}

}  // namespace
}  // namespace testing_support
