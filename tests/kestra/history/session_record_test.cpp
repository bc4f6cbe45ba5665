// The session's record on a started station: the log's lines after a scripted
// session, and the scrollback view while the TNC goes on sending.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  station.Receive("cmd:");
  station.Type("hi\r");
  // A picture request starts a transfer: its line is shown, so logged; the
  // blocks of a transfer never pass through the window's text.
  station.Receive("~~\\TEST.PIX\r");
  station.clock.advance_us(61'000'000);
  station.Receive("half a line");

  // The typed line is on the screen once, after the prompt, and logged once, as sent.
  EXPECT_TRUE(station.Row(16).starts_with("cmd:hi ")) << station.Row(16);
  EXPECT_EQ(read_all(log.path()),
            "2000-01-01T09:05:00 hello \u263A caf\u00E9\n"
            "2000-01-01T09:05:00 " +
                long_line +
                "\n"
                "2000-01-01T09:05:00 cmd:\n"
                "2000-01-01T09:05:00 > hi\n"
                "2000-01-01T09:05:00 ~~\\TEST.PIX\n");
  station.Receive("\r");
  EXPECT_TRUE(read_all(log.path()).ends_with("2000-01-01T09:06:01 half a line\n"));

  // Past midnight the date turns with the time.
  station.clock.advance_us(15ULL * 3600 * 1'000'000);
  station.Receive("next day\r");
  EXPECT_TRUE(read_all(log.path()).ends_with("2000-01-02T00:06:01 next day\n"))
      << read_all(log.path());
}

// What the receive window was given (after the terminal's own line-end handling,
// so CR LF from the TNC arrives as "\r\n\n": the line, then the blank row the
// screen shows) and what was typed, against the log's text.
TEST(SessionLog, LogsEachLineOnceAndNoBytesThatAreNotText) {
  struct Event {
    enum Kind { shown, typed } kind;
    std::string bytes;
  };
  struct Case {
    std::string name;
    std::vector<Event> events;
    std::string log;
  };
  std::string scan;  // a raw scan: ink edges, runs of black, line ends now and then
  for (int i = 0; i < 28'000; ++i) {
    static const std::uint8_t edges[] = {0xFF, 0x01, 0x80, 0x0F, 0xF0, 0x07, 0xE0, 0x18, 0xC3};
    scan += static_cast<char>(edges[(i * 7) % 9]);
    if (i % 997 == 996) scan += "\r\n";
  }
  const std::string black(20'000, '\xFF');  // no line end at all
  const std::string box_row(80, '\xCD');    // a full row of box drawing is text
  std::string box_row_utf8;
  for (int i = 0; i < 80; ++i) box_row_utf8 += "\u2550";
  const std::string note(kestra::SessionRecord::NotTextNote);
  const Case cases[] = {
      {"line ends", {{Event::shown, "abc\r\nde\r\n"}}, "abc\nde\n"},
      {"CR LF shows a blank row", {{Event::shown, "abc\r\n\n"}}, "abc\n\n"},
      {"unfinished row waits", {{Event::shown, "abc\r\nhalf"}}, "abc\n"},
      {"typed after a prompt",
       {{Event::shown, "cmd:"}, {Event::typed, "C N0CALL-2"}},
       "cmd:\n> C N0CALL-2\n"},
      {"typed on an empty row",
       {{Event::typed, "hello"}, {Event::shown, "hello\r\n"}},
       "> hello\nhello\n"},
      {"typed Return alone", {{Event::typed, ""}}, "> \n"},
      {"typed line wider than a row",
       {{Event::shown, "cmd:"}, {Event::typed, std::string(90, 't')}},
       "cmd:\n> " + std::string(90, 't') + "\n"},
      {"glyphs and a stray control stay",
       {{Event::shown, "caf\x82 \x01 ok\r\n" + box_row + "\r\n"}},
       "caf\u00E9 \u263A ok\n" + box_row_utf8 + "\n"},
      {"blank rows around a stream are the screen's",
       {{Event::shown, "cmd:"},
        {Event::typed, "WEFAX 1280"},
        {Event::shown, "\r\n\n" + black.substr(0, 600) + "\r\n\n\x01\x02\x03"},
        {Event::shown, "\r\n\n"},
        {Event::typed, ""},
        {Event::shown, "cmd:\r\n"}},
       "cmd:\n> WEFAX 1280\n\n\n" + note + "\n\n> \ncmd:\n"},
      {"scan stream is one note",
       {{Event::shown, "WEFAX 1280\r\n"}, {Event::shown, scan}, {Event::shown, "\r\ncmd:\r\n"}},
       "WEFAX 1280\n" + note + "\ncmd:\n"},
      {"endless black stream is one note",
       {{Event::shown, black}, {Event::shown, "\r\n*** DISCONNECTED\r\n"}},
       note + "\n*** DISCONNECTED\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile log;
    pc::VirtualClock clock;
    kestra::SessionRecord record(clock);
    const base::Status opened = record.Log().Open(log.path(), false);
    ASSERT_TRUE(opened) << opened.error();
    for (const Event& event : c.events) {
      if (event.kind == Event::shown) {
        for (const char ch : event.bytes) record.Shown(static_cast<std::uint8_t>(ch));
        continue;
      }
      // As the keyboard path does: each key sent, then at Return the echo.
      for (const char ch : event.bytes) record.Sent(static_cast<std::uint8_t>(ch));
      record.EchoBegins();
      for (const char ch : event.bytes + "\n\r") record.Shown(static_cast<std::uint8_t>(ch));
      record.EchoEnds();
      record.Sent('\r');
    }
    EXPECT_EQ(read_all(log.path()), c.log);
  }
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
