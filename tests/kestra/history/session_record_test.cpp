// The session's record on a started station: the log's lines after a scripted
// session, and the scrollback view while the TNC goes on sending.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kestra/history/receive_rows.hpp"
#include "kestra/history/session_record.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "tests/kestra/app/station_fixture.hpp"

namespace {

using testing_support::Station;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempFile {
 public:
  TempFile()
      : path_(std::filesystem::temp_directory_path() /
              ("session_log_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove(path_);
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(ReceiveRows, LaysTextOutAsTheConsoleDoes) {
  struct Case {
    std::string bytes;
    std::vector<std::string> rows;  // finished rows, "+" after a wrapped one
    std::string current;
  };
  const std::string eighty(80, 'x');
  const Case cases[] = {
      {"abc\r\n", {"abc"}, ""},
      {"abc\rX\r\n", {"Xbc"}, ""},  // carriage return alone overwrites
      {"ab\ncd", {"ab"}, "  cd"},   // line feed keeps the column
      {"abc\b\bZ", {}, "aZc"},      // backspace moves back
      {eighty + "yz\r\n", {eighty + "+", "yz"}, ""},
      {"  \r\n", {""}, ""},  // trailing blanks left off
      {"a\x07"
       "b",
       {},
       "ab"},  // the bell shows nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    kestra::ReceiveRows rows;
    std::vector<std::string> finished;
    rows.OnRow([&](const kestra::HistoryRow& row) {
      finished.push_back(row.cells + (row.wrapped ? "+" : ""));
    });
    for (const char ch : c.bytes) rows.Take(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(finished, c.rows);
    EXPECT_EQ(rows.Current(), c.current);
  }
}

TEST(SessionRecord, HistoryKeepsTheNewestRowsOnly) {
  pc::VirtualClock clock;
  kestra::SessionRecord record(clock);
  for (std::size_t i = 0; i < kestra::SessionRecord::HistoryRows + 5; ++i) {
    for (const char c : std::to_string(i) + "\r\n") record.Shown(static_cast<std::uint8_t>(c));
  }
  ASSERT_EQ(record.History().size(), kestra::SessionRecord::HistoryRows);
  EXPECT_EQ(record.History().front(), "5");
  EXPECT_EQ(record.History().back(), std::to_string(kestra::SessionRecord::HistoryRows + 4));
}

TEST(SessionLog, HoldsWhatWasShownAndSentLineByLine) {
  TempFile log;
  Station station;
  station.Start();
  const base::Status opened = station.kestra.Record().Log().Open(log.path(), true);
  ASSERT_TRUE(opened) << opened.error();

  const std::string long_line(100, 'w');
  station.Receive("hello \x01 caf\x82\r");
  station.Receive(long_line + "\r");
  station.Type("hi\r");
  // A picture request starts a transfer: its line is shown, so logged; the
  // blocks of a transfer never pass through the window's text.
  station.Receive("~~\\TEST.PIX\r");
  station.clock.advance_us(61'000'000);
  station.Receive("half a line");

  EXPECT_EQ(read_all(log.path()),
            "09:05:00 hello \u263A caf\u00E9\n"
            "09:05:00 " +
                long_line +
                "\n"
                "09:05:00 hi\n"  // the typed line's echo in the receive window
                "09:05:00 > hi\n"
                "09:05:00 ~~\\TEST.PIX\n");
  station.Receive("\r");
  EXPECT_TRUE(read_all(log.path()).ends_with("09:06:01 half a line\n"));
}

TEST(SessionLog, AppendsAndReportsAFileItCannotOpen) {
  TempFile log;
  { std::ofstream(log.path()) << "earlier\n"; }
  pc::VirtualClock clock;
  kestra::SessionLog session(clock);
  ASSERT_TRUE(session.Open(log.path(), false));
  session.WriteLine("> ", "now");
  EXPECT_EQ(read_all(log.path()), "earlier\n> now\n");

  kestra::SessionLog nowhere(clock);
  const base::Status refused = nowhere.Open("/nonexistent-dir/log", false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("/nonexistent-dir/log"), std::string::npos) << refused.error();
}

TEST(Scrollback, ShowsHistoryWhileBytesGoOnArriving) {
  int step = 0;
  std::string seen_top, seen_bottom_after_end;
  testing_support::LineRecord* line = nullptr;
  Station station([&](const pc::Video& video, pc::Keyboard& keyboard) {
    if (pc::row_text(video, 19).find("Scrollback") == std::string::npos) return;
    if (step == 0) {
      seen_top = pc::row_text(video, 1);
      line->receive("arrived while open\r");  // the TNC keeps talking
      step = 1;
    } else if (step == 1) {
      keyboard.push(pc::keystroke_word(0x4F, 0));  // End
      step = 2;
    } else if (step == 2 && pc::row_text(video, 17).starts_with("arrived while open")) {
      seen_bottom_after_end = pc::row_text(video, 17);
      keyboard.push(pc::keystroke_for_char('x'));  // any other key returns
      step = 3;
    }
  });
  line = station.line;
  station.Start();
  for (int i = 1; i <= 40; ++i) station.Receive("line " + std::to_string(i) + "\r");
  std::string before;
  for (int row = 1; row <= 25; ++row) before += station.Row(row);
  station.line->written.clear();

  station.Key(pc::keystroke_word(0x49, 0));  // PgUp, as Shift-PgUp arrives too
  station.Settle();

  ASSERT_EQ(step, 3);
  // Opened a page back: the window's top row was "line 24" (rows 1-17 lines 24
  // to 40, row 18 the empty row being written), so the view starts 17 rows earlier.
  EXPECT_TRUE(before.starts_with("line 24 ")) << before.substr(0, 80);
  EXPECT_TRUE(seen_top.starts_with("line 7 ")) << seen_top;
  EXPECT_TRUE(seen_bottom_after_end.starts_with("arrived while open"));
  // Back in the terminal: the window went on underneath, the page is the
  // terminal's again, and the key went nowhere.
  EXPECT_TRUE(station.Row(17).starts_with("arrived while open")) << station.Row(17);
  EXPECT_TRUE(station.Row(16).starts_with("line 40")) << station.Row(16);
  EXPECT_EQ(station.Row(19), std::string(80, '\xCD'));
  EXPECT_TRUE(station.line->written.empty());
  EXPECT_EQ(station.kestra.Record().History().back(), "arrived while open");
}

}  // namespace
