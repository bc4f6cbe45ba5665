// Typing: what reaches the TNC, what the typing window and the receive window
// show, the wrap at 79 characters and the CTS wait with its prompt.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "pc/video/text_dump.hpp"
#include "tests/kestra/app/station_fixture.hpp"

namespace {

using testing_support::Block;
using testing_support::Padded;
using testing_support::Station;

using KeyboardPath = testing_support::StartedStation;

TEST_F(KeyboardPath, BackspaceOnAnEmptyLineStillSendsIt) {
  station.Type("\b");
  EXPECT_EQ(station.line->written, "\b");
  EXPECT_EQ(station.Row(22), Padded(std::string(1, Block)));
  EXPECT_EQ(station.probe.Split().TypingCursor(), kestra::MakeCursorWord({.row = 21, .column = 0}));

  station.Type("ab\b");
  EXPECT_EQ(station.line->written, "\bab\b");
  EXPECT_EQ(station.probe.Typing().TypedLine, "a");
  EXPECT_EQ(station.Row(22), Padded(std::string("a") + Block));
}

TEST_F(KeyboardPath, EnterSendsOnlyACarriageReturnAndEchoesTheLine) {
  station.Key(pc::key::esc);
  station.Receive("partial");
  station.Type("MYCALL");
  EXPECT_EQ(station.line->written, "MYCALL");
  station.Type("\r");
  EXPECT_EQ(station.line->written, "MYCALL\r");
  const kestra::KeyboardPath& keyboard = station.probe.Typing();
  EXPECT_EQ(keyboard.TypedLine, "");
  EXPECT_EQ(keyboard.LastTypedLine, "MYCALL");
  // The echo follows the partly received text, which is forgotten.
  EXPECT_EQ(station.Row(1), Padded("partialMYCALL"));
  EXPECT_EQ(station.probe.Split().ReceiveCursor(), kestra::MakeCursorWord({.row = 1, .column = 0}));
  EXPECT_EQ(station.Lines().CurrentLine, "");
  EXPECT_EQ(station.Lines().LineIndex, 0);
  EXPECT_EQ(station.Row(22), Padded("MYCALL"));
  EXPECT_EQ(station.Row(23), Padded(std::string(1, Block)));
}

TEST_F(KeyboardPath, TabSendsBlanksToTheNextMultipleOfEight) {
  station.Type("12345678\t");
  EXPECT_EQ(station.line->written, "12345678        ");
  EXPECT_EQ(station.probe.Typing().TypedLine.size(), 16u);
  EXPECT_EQ(station.Row(22), Padded("12345678        " + std::string(1, Block)));
}

struct WrapCase {
  const char* name;
  std::string typed;
  std::string echoed;    // the receive window's first row
  std::string printed;   // what reached the printer
  int next_receive_row;  // where received text goes on, from 0
};

// Runs a station with a printer file and returns what it printed (the printer's
// file is complete once the station is gone).
std::string TypeWithPrinter(const std::string& typed, const std::function<void(Station&)>& check) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kestra_printer_" + std::to_string(::getpid()));
  std::filesystem::remove(path);
  {
    pc::MachineOptions options;
    options.printer_path = path.string();
    Station station(options, {9, 5, 0, 0});
    station.Start();
    station.Key(pc::key::esc);
    station.Type(typed);
    check(station);
  }
  std::ifstream in(path, std::ios::binary);
  std::string printed{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);
  return printed;
}

TEST(KeyboardWrap, TheCharacterThatPassesColumn78WrapsTheLine) {
  const std::vector<WrapCase> cases = {
      {"79th character", std::string(78, 'a') + "Z", std::string(78, 'a') + "Z", "Z", 1},
      // The line feed is echoed too and moves the echo down a row.
      {"line feed as 79th", std::string(78, 'a') + "\n", std::string(78, 'a'), "", 2},
      // The tab fills the line to 80 without a wrap; the next character is sent
      // and shown but not stored, and it wraps the line without itself.
      {"tab after 75", std::string(75, 'a') + "\tZ", std::string(75, 'a') + "     ", "Z", 2},
  };
  for (const WrapCase& wrap : cases) {
    SCOPED_TRACE(wrap.name);
    const std::string printed = TypeWithPrinter(wrap.typed, [&](Station& station) {
      std::string sent = wrap.typed;
      if (const auto tab = sent.find('\t'); tab != std::string::npos) sent.replace(tab, 1, "     ");
      EXPECT_EQ(station.line->written, sent);
      EXPECT_EQ(station.Row(1), Padded(wrap.echoed));
      EXPECT_EQ(station.probe.Typing().TypedLine, "");
      EXPECT_EQ(station.probe.Typing().LastTypedLine, "");
      // The receive window goes on below the echo.
      EXPECT_EQ(station.probe.Split().ReceiveCursor(),
                kestra::MakeCursorWord({.row = wrap.next_receive_row, .column = 0}));
    });
    EXPECT_EQ(printed, wrap.printed);
  }
}

TEST(KeyboardWrap, BlockMovesToTheStartOfTheNextTypingRow) {
  TypeWithPrinter(std::string(79, 'b'), [](Station& station) {
    EXPECT_EQ(station.Row(22).substr(0, 79), std::string(79, 'b'));
    EXPECT_EQ(station.Row(23), Padded(std::string(1, Block)));
    EXPECT_EQ(station.probe.Split().TypingCursor(),
              kestra::MakeCursorWord({.row = 22, .column = 0}));
  });
}

class CtsWait : public ::testing::Test {
 protected:
  void SetUp() override {
    station.probe.StartUp(std::make_unique<testing_support::FakeSerialLine>(*line));
    station.Settle();
  }
  std::string MessageCells() const { return station.TextAt(24, 23, 28); }

  Station station;
  testing_support::LineRecord* line = &station.line_record;
};

TEST_F(CtsWait, WithCtsOnNothingIsShown) {
  int reads = 0;
  line->on_cts_read = [&] {
    ++reads;
    EXPECT_EQ(MessageCells(), std::string(28, ' '));
  };
  line->on_write = [&] { EXPECT_EQ(MessageCells(), std::string(28, ' ')); };
  station.Type("k");
  EXPECT_EQ(line->written, "k");
  EXPECT_EQ(reads, 1);
}

TEST_F(CtsWait, MessageShowsWhileCtsIsOffAndBlanksWhenTheByteHasGone) {
  line->cts_off_reads = 500;
  int shown = 0;
  line->on_cts_read = [&] {
    if (MessageCells().starts_with(kestra::KeyboardPath::WaitingCtsMessage)) ++shown;
  };
  station.Type("k");
  EXPECT_EQ(line->written, "k");
  EXPECT_GE(shown, 499);  // shown from the second read on, the whole wait long
  EXPECT_EQ(MessageCells(), std::string(28, ' '));
  EXPECT_EQ(station.AttrAt(24, 23), station.probe.Screen().LoAttr());
}

TEST_F(CtsWait, PromptAnswerYKeepsWaitingAndTypingGoesOnInPlace) {
  station.Type("a");
  const std::string page_before = station.Page();
  line->cts_off_reads = 50;
  // The key that opens the prompt is thrown away; other keys than Y and N are ignored.
  line->on_cts_read = [&] {
    if (line->cts_off_reads == 40) {
      station.PressKey(pc::keystroke_for_char('q'));
      station.PressKey(pc::keystroke_for_char('x'));
      station.PressKey(pc::key::f2);
      station.PressKey(pc::keystroke_for_char('y'));
    }
  };
  station.Type("b");
  EXPECT_EQ(line->written, "ab");
  EXPECT_TRUE(station.probe.Typing().OperatorContinue());
  EXPECT_EQ(line->cts_off_reads, 0);  // it went on waiting until CTS came
  // The pop-up is gone, and "b" stands after "a" in the typing window.
  EXPECT_EQ(station.Row(22), Padded(std::string("ab") + Block));
  const std::string page = station.Page();
  EXPECT_EQ(
      testing_support::ChangedCells(page_before.substr(0, 21 * 160), page.substr(0, 21 * 160)), "");
  EXPECT_EQ(testing_support::ChangedCells(page_before.substr(22 * 160), page.substr(22 * 160)), "");
}

TEST_F(CtsWait, AnswerNStopsWaitingForGood) {
  line->cts_off_reads = 1000000;
  line->on_cts_read = [&] {
    if (line->cts_off_reads == 999990) {
      // Alt-2's scan code 79h reads as "y": it must go with the key thrown away.
      station.PressKey(0x7900);
      station.PressKey(pc::keystroke_for_char('N'));
    }
  };
  station.Type("a");
  EXPECT_EQ(line->written, "a");
  EXPECT_FALSE(station.probe.Typing().OperatorContinue());
  EXPECT_EQ(MessageCells(), std::string(28, ' '));

  // From now on a send with CTS off shows the message, writes at once and erases it;
  // a key pressed meanwhile is lost without a prompt.
  const long reads_before = line->cts_off_reads;
  line->on_cts_read = [&] {
    if (line->cts_off_reads == reads_before) station.PressKey(pc::key::f1);
  };
  line->on_write = [&] {
    EXPECT_TRUE(MessageCells().starts_with(kestra::KeyboardPath::WaitingCtsMessage));
  };
  station.Type("b");
  EXPECT_EQ(line->written, "ab");
  EXPECT_EQ(reads_before - line->cts_off_reads, 1);
  EXPECT_EQ(MessageCells(), std::string(28, ' '));
  EXPECT_FALSE(station.machine.console.key_pressed());
  EXPECT_EQ(station.probe.Popup().Depth(), 0);
}

TEST_F(CtsWait, ALongWaitPointsOnceToFlowNone) {
  const auto hint_rows = [&] {
    const std::string page = pc::text_dump(station.machine.video);
    std::size_t count = 0;
    for (auto at = page.find(kestra::KeyboardPath::FlowHint); at != std::string::npos;
         at = page.find(kestra::KeyboardPath::FlowHint, at + 1)) {
      ++count;
    }
    return count;
  };
  line->cts_off_reads = 1000000;
  const std::uint64_t start = station.machine.clock.tick_count();
  std::uint64_t hint_tick = 0;
  line->on_cts_read = [&] {
    if (hint_tick == 0 && hint_rows() == 1) hint_tick = station.machine.clock.tick_count();
    if (station.machine.clock.tick_count() - start > 200) line->cts_off_reads = 0;
  };
  station.Type("a");
  EXPECT_EQ(line->written, "a");
  EXPECT_GE(hint_tick - start, kestra::KeyboardPath::FlowHintAfterTicks);
  EXPECT_LE(hint_tick - start, kestra::KeyboardPath::FlowHintAfterTicks + 2);
  // On a row of its own in the receive window; typing goes on where it was.
  const int row = station.probe.Split().ReceiveCursor().cell().row;
  EXPECT_EQ(station.Row(row), Padded(std::string(kestra::KeyboardPath::FlowHint)));
  EXPECT_EQ(station.Row(22), Padded(std::string("a") + Block));
  // Said once a run.
  const std::uint64_t again = station.machine.clock.tick_count();
  line->cts_off_reads = 1000000;
  line->on_cts_read = [&] {
    if (station.machine.clock.tick_count() - again > 200) line->cts_off_reads = 0;
  };
  station.Type("b");
  EXPECT_EQ(line->written, "ab");
  EXPECT_EQ(hint_rows(), 1u);
}

// F2 and Ctrl-End send through the same wait: with CTS held low they show the
// message and the prompt lets the operator out, instead of hanging for good.
struct CommandSend {
  const char* name;
  std::uint16_t key;
  const char* sent;
};

TEST(CommandKeysCtsWait, WaitForCtsWithTheMessageAndThePrompt) {
  const CommandSend sends[] = {{"F2", pc::key::f2, "CONV\r"},
                               {"Ctrl-End", pc::key::ctrl_end, "MYCALL\r"}};
  for (const CommandSend& send : sends) {
    SCOPED_TRACE(send.name);
    // A station of its own: after N the switch stays off for the rest of the run.
    Station station;
    testing_support::LineRecord* line = &station.line_record;
    station.probe.StartUp(std::make_unique<testing_support::FakeSerialLine>(*line));
    station.Settle();
    station.Type("MYCALL\r");
    line->written.clear();
    line->cts_off_reads = 1000000;
    bool shown = false;
    line->on_cts_read = [&] {
      shown =
          shown || station.TextAt(24, 23, 28).starts_with(kestra::KeyboardPath::WaitingCtsMessage);
      if (line->cts_off_reads == 999990) {
        station.PressKey(pc::keystroke_for_char('x'));
        station.PressKey(pc::keystroke_for_char('n'));
      }
    };
    station.Key(send.key);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(station.probe.Typing().OperatorContinue());
    // After N the rest of the command goes out without waiting, in order.
    EXPECT_EQ(line->written, send.sent);
    EXPECT_EQ(station.TextAt(24, 23, 28), std::string(28, ' '));
    EXPECT_EQ(station.probe.Popup().Depth(), 0);
    line->on_cts_read = nullptr;
  }
}

}  // namespace

namespace {

TEST(OperatorInterruptPrompt, AsksInAFramedBoxAndPutsTheScreenBack) {
  std::string prompt_row;
  std::string title_row;
  Station station([&](const pc::Video& video, pc::Keyboard& keyboard) {
    if (prompt_row.empty() && pc::text_at(video, 23, 22, 15) == "Continue Y/N : ") {
      prompt_row = pc::row_text(video, 23);
      title_row = pc::row_text(video, 20);
      keyboard.push(pc::keystroke_for_char('n'));
    }
  });
  testing_support::LineRecord* line = &station.line_record;
  station.probe.StartUp(std::make_unique<testing_support::FakeSerialLine>(*line));
  station.probe.ConversePass();
  station.Settle();
  const std::string page = station.Page();

  line->cts_off_reads = 1000000;
  line->on_cts_read = [&] {
    if (line->cts_off_reads == 999999) station.PressKey(pc::keystroke_for_char('q'));
  };
  station.Type("a");
  EXPECT_NE(title_row.find("Operator Interrupt"), std::string::npos);
  EXPECT_EQ(prompt_row.substr(19, 4), "\xBA Co");  // inside the frame from column 20
  EXPECT_FALSE(station.probe.Typing().OperatorContinue());
  EXPECT_EQ(line->written, "a");
  const std::string after = station.Page();
  EXPECT_EQ(testing_support::ChangedCells(page.substr(0, 21 * 160), after.substr(0, 21 * 160)), "");
  EXPECT_EQ(station.Row(22), Padded(std::string("a") + Block));
  EXPECT_EQ(testing_support::ChangedCells(page.substr(22 * 160), after.substr(22 * 160)), "");
}

}  // namespace

namespace {

// With --flow none CTS counts as on: a line that never raises it takes typing
// and commands at once, without the message.
TEST(FlowNone, CtsLowNeverHoldsASend) {
  pc::MachineOptions options;
  options.flow = pc::FlowControl::none;
  Station station(options, {9, 5, 0, 0});
  testing_support::LineRecord* line = &station.line_record;
  line->cts_off_reads = 1L << 40;
  station.probe.StartUp(std::make_unique<testing_support::FakeSerialLine>(*line));
  station.Settle();
  line->on_write = [&] { EXPECT_EQ(station.TextAt(24, 23, 28), std::string(28, ' ')); };
  station.Type("ab\r");
  station.Key(pc::key::f2);
  EXPECT_EQ(line->written, "ab\rCONV\r");
  EXPECT_TRUE(station.probe.Typing().OperatorContinue());
}

}  // namespace
