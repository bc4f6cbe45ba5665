// What the converse loop makes of the bytes the TNC sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kestra/app/station_fixture.hpp"

namespace {

using testing_support::Padded;
using testing_support::Station;

class RecordingReceiver final : public kestra::AutoReceiver {
 public:
  void AutoReceive(std::string_view line) override { lines.emplace_back(line); }
  void RefuseOverlongRequest(std::string_view held) override { overlong.emplace_back(held); }
  std::vector<std::string> lines;
  std::vector<std::string> overlong;
};

class ReceivedText : public ::testing::Test {
 protected:
  void SetUp() override {
    station.Start();
    // Start from an empty receive window at its top left.
    station.Key(pc::key::esc);
  }
  Station station;
};

struct TabCase {
  std::string before;
  std::size_t length_after;
};

TEST_F(ReceivedText, TabPadsToTheNextMultipleOfEightAndStopsAt255) {
  const std::vector<TabCase> cases = {
      {"", 8}, {"ab", 8}, {"abcdefgh", 16}, {std::string(250, 'x'), 255}, {std::string(7, 'x'), 8}};
  for (const TabCase& tab : cases) {
    SCOPED_TRACE("before: " + std::to_string(tab.before.size()) + " characters");
    station.Receive("\r");
    station.Key(pc::key::esc);
    station.Receive(tab.before + "\t");
    const kestra::ReceivedLines& state = station.Lines();
    EXPECT_EQ(state.CurrentLine,
              tab.before + std::string(tab.length_after - tab.before.size(), ' '));
    EXPECT_EQ(state.LineIndex, tab.length_after == 255 ? 0 : tab.length_after);
    if (tab.length_after < 80) {
      // Shown as blanks, and the next byte lands right after them.
      station.Receive("Z");
      EXPECT_EQ(station.Row(1), Padded(state.CurrentLine));
      EXPECT_EQ(state.CurrentLine.size(), tab.length_after + 1);
      EXPECT_EQ(state.CurrentLine.back(), 'Z');
    }
  }
}

TEST_F(ReceivedText, ALineWithoutCarriageReturnKeepsItsLast255Characters) {
  const std::string line(255, 'a');
  station.Receive(line);
  EXPECT_EQ(station.Lines().CurrentLine, line);
  EXPECT_EQ(station.Lines().LineIndex, 0);
  station.Receive("b");
  EXPECT_EQ(station.Lines().CurrentLine, "b");
  EXPECT_EQ(station.Lines().LineIndex, 1);
  station.Receive("c\r");
  EXPECT_EQ(station.Lines().LastLine, "bc\r");
}

TEST_F(ReceivedText, NulChangesNothing) {
  station.Receive("ab");
  const std::string page = station.Page();
  const auto cursor = station.Cursor();
  station.Receive(std::string(1, '\0'));
  EXPECT_EQ(testing_support::ChangedCells(page, station.Page()), "");
  EXPECT_EQ(station.Cursor(), cursor);
  EXPECT_EQ(station.Lines().CurrentLine, "ab");
  EXPECT_EQ(station.Lines().LineIndex, 2);
}

TEST_F(ReceivedText, CarriageReturnEndsTheLineAndLineFeedForgetsIt) {
  station.Receive("cmd:\r");
  EXPECT_EQ(station.Lines().LastLine, "cmd:\r");
  EXPECT_EQ(station.Lines().CurrentLine, "");
  EXPECT_EQ(station.Cursor(), std::make_pair(2, 1));
  station.Receive("\nnext");
  EXPECT_EQ(station.Lines().LastLine, "");
  // A TNC's carriage return and line feed leave an empty row between lines.
  EXPECT_EQ(station.Row(1), Padded("cmd:"));
  EXPECT_EQ(station.Row(2), Padded(""));
  EXPECT_EQ(station.Row(3), Padded("next"));
}

TEST_F(ReceivedText, DisconnectMessageEndsTheLineAtItsLastLetter) {
  station.Receive("*** DISCONNECTED");
  EXPECT_EQ(station.Lines().LastLine, "*** DISCONNECTED");
  EXPECT_EQ(station.Lines().CurrentLine, "");
  EXPECT_EQ(station.Cursor(), std::make_pair(2, 1));
  station.Receive(" fm N0CALL\r");
  EXPECT_EQ(station.Row(1), Padded("*** DISCONNECTED"));
  EXPECT_EQ(station.Row(2), Padded(" fm N0CALL"));
  EXPECT_EQ(station.Lines().LastLine, " fm N0CALL\r");
}

TEST_F(ReceivedText, RequestLineIsHandedOverWholeOnlyWhenItStartsTheLine) {
  RecordingReceiver receiver;
  station.probe.SetAutoReceiver(receiver);
  station.Receive("~~\\request 12 pix.dat\r");
  ASSERT_EQ(receiver.lines.size(), 1u);
  EXPECT_EQ(receiver.lines[0], "~~\\request 12 pix.dat\r");
  EXPECT_EQ(station.Lines().LastLine, "");

  station.Receive("say ~~\\request\r");
  EXPECT_EQ(receiver.lines.size(), 1u);
  EXPECT_EQ(station.Lines().LastLine, "say ~~\\request\r");
  EXPECT_EQ(station.Row(2), Padded("say ~~\\request"));
}

// A request line that runs past 255 characters cannot be held whole: at its
// end it goes to be refused with what was held, never as a request (nor does
// the part after the cut, which may look like one).
TEST_F(ReceivedText, ARequestLineOverTheLineLengthIsRefusedAtItsEnd) {
  RecordingReceiver receiver;
  station.probe.SetAutoReceiver(receiver);
  // 255 characters with the carriage return; one more and the line is cut.
  const std::string fits = "~~\\" + std::string(251, 'N');
  station.Receive(fits + "\r");
  ASSERT_EQ(receiver.lines, std::vector<std::string>{fits + "\r"});
  EXPECT_TRUE(receiver.overlong.empty());

  receiver.lines.clear();
  const std::string held = "~~\\" + std::string(252, 'L');
  station.Receive(held + std::string(300, 'M') + "~~\\X\\1\\1/Pix/~~\r");
  EXPECT_EQ(receiver.overlong, std::vector<std::string>{held});
  EXPECT_TRUE(receiver.lines.empty());
  EXPECT_EQ(station.Lines().LastLine, "");

  // A line feed forgets a cut request like any line; the next request is whole.
  receiver.overlong.clear();
  station.Receive(held + "tail\n~~\\SAT.PIC\\16002\\134/Pix/~~\r");
  EXPECT_TRUE(receiver.overlong.empty());
  EXPECT_EQ(receiver.lines, std::vector<std::string>{"~~\\SAT.PIC\\16002\\134/Pix/~~\r"});
}

// The converse loop shows several bytes a pass; a request line still reaches the
// receiver with the ring standing right after its carriage return (the receiver
// reads what follows itself) and with the lines before it already on the screen.
TEST_F(ReceivedText, BatchEndsAtTheRequestLineSoTheReceiverReadsWhatFollows) {
  class RingReader final : public kestra::AutoReceiver {
   public:
    explicit RingReader(Station& station) : station_(station) {}
    void AutoReceive(std::string_view request) override {
      line = request;
      shown_row1 = station_.Row(1);
      shown_row2 = station_.Row(2);
      kestra::ComPort& com = station_.probe.Com();
      while (com.CharAvailable()) rest.push_back(static_cast<char>(com.GetChar()));
    }
    std::string line, shown_row1, shown_row2, rest;

   private:
    Station& station_;
  };
  RingReader reader(station);
  station.probe.SetAutoReceiver(reader);
  station.Receive("hello\r~~\\req\rafter it");
  EXPECT_EQ(reader.line, "~~\\req\r");
  EXPECT_EQ(reader.rest, "after it");
  EXPECT_EQ(reader.shown_row1, Padded("hello"));
  EXPECT_EQ(reader.shown_row2, Padded("~~\\req"));
  EXPECT_EQ(station.Row(3), Padded(""));  // what the receiver took is not shown
}

TEST_F(ReceivedText, RequestLineWithoutReceiverIsOnlyShown) {
  station.Receive("~~\\request\r");
  EXPECT_EQ(station.Row(1), Padded("~~\\request"));
  EXPECT_EQ(station.Lines().LastLine, "");
}

}  // namespace
