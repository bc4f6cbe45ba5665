/*
 * Checks the dialog that sets a serial port's rate, parity, stop bits, word length and port
 * number. The first test tries the rate table's cursor moves alone. The others put starting values
 * in the port settings or the record, queue the keys for a whole run of the dialog, then compare
 * what it left in both. A pseudo-terminal serves as COM2's line, so choosing that port opens a
 * real device.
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

// Indexes 0 to 3 form the left column and 4 to 7 the right. Right visits 0, 4, 1, 5, 2, 6, 3, 7
// and then 0 again; Left undoes it.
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
  // 19200 and 600 are not in the table, so both fall back on index 3, which is 1200.
  EXPECT_EQ(kestra::RateIndexOf(19200), 3);
  EXPECT_EQ(kestra::RateIndexOf(600), 3);
  EXPECT_EQ(kestra::RateIndexOf(110), 0);
}

// A pty stands in for the serial device of COM2.
class Pty {
 public:
  Pty() {
    // A failure at any step leaves name_ empty.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      name_ = ::ptsname(master_);
    }
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& name() const { return name_; }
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
  // Static because the name goes to the base constructor, which runs before members of this class
  // exist.
  static inline Pty pty;
  PortSetupTest() : FilesDesk(pty.name()) {}
  // Enter for the rate, then the line-setting answers.
  void Run(std::initializer_list<std::uint16_t> keys) {
    // The whole script is queued first: the dialog returns only when answered, and a missing key
    // ends in the display's exception.
    Keys(keys);
    dialog.PortSetupDialog();
  }
  kestra::ComPort com{machine};
  kestra::ConfigRecord record;
  kestra::PortSetup dialog{machine, screen, popup, com, record};
};

TEST_F(PortSetupTest, UnknownRateStartsOn1200AndEnterKeepsEveryLetter) {
  com.Settings.baud_rate = 19200;
  com.Settings.parity = 0;
  int bar_row = 0, bar_column = 0;
  display->look = [&](const pc::Video& video) {
    // Keeps the first sighting of the bar: index 3 is the left column's fourth row, 6 + 3 = 9.
    if (bar_row != 0) return;
    for (int row = 6; row <= 9; ++row) {
      for (const int column : {28, 48}) {
        if (pc::attr_at(video, row, column) == screen.HiInverseAttr) {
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
  // The letters of a file-less record: even parity now, though the port ran without.
  EXPECT_EQ(com.Settings.parity, 1);
  EXPECT_EQ(com.Settings.stop_bits, 1);
  EXPECT_EQ(com.Settings.data_bits, 8);
  EXPECT_EQ(com.Settings.port_number, 3);
  EXPECT_EQ(record.com_port, 3);
  EXPECT_EQ(popup.Depth(), 0);
}

// Ignored are '9' among eight rates, 'x' and End as parity, and '5' as port.
TEST_F(PortSetupTest, DigitsArrowsAndAnswersAsTyped) {
  std::string parity_row;
  display->look = [&](const pc::Video& video) { parity_row = pc::text_at(video, 15, 24, 31); };
  // '7' jumps to 9600; Left then Right come back to it. Keys not asked for are ignored.
  Run({pc::keystroke_for_char('7'), pc::key::left, pc::key::right, pc::keystroke_for_char('9'),
       pc::key::enter, pc::keystroke_for_char('x'), pc::key::end, pc::keystroke_for_char('o'),
       pc::keystroke_for_char('2'), pc::keystroke_for_char('7'), pc::keystroke_for_char('5'),
       pc::keystroke_for_char('2')});
  EXPECT_EQ(com.Settings.baud_rate, 9600);
  EXPECT_EQ(parity_row, " Parity (Even, Odd, or None) o ");
  // The screen keeps the typed 'o', while the record stores a capital.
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
  EXPECT_EQ(pty.speed(), B9600);
  com.ClosePort();
}

TEST_F(PortSetupTest, AnUnusablePortByteInTheRecordIsKeptByEnter) {
  record.com_port = 9;
  record.parity = 'x';
  // Differs from the 1 that an 'E' would set, so an unchanged 2 proves the point.
  com.Settings.parity = 2;
  Run({pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter, pc::key::enter});
  EXPECT_EQ(record.com_port, 9);
  EXPECT_EQ(com.Settings.port_number, 3);
  // An unusual letter kept by Enter leaves the parity as it was.
  EXPECT_EQ(record.parity, 'X');
  EXPECT_EQ(com.Settings.parity, 2);
}

}  // namespace
}  // namespace testing_support
