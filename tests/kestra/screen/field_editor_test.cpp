/*
 * Drives the field editor with keystrokes queued in advance and checks the edited text, the bells,
 * the colours, the cursor and the keys left unread. Type fills the keyboard queue, and Edit then
 * places the cursor and runs the editor until it ends by itself. The screen is filled with dots
 * beforehand, so a write outside the field shows up. One test instead hooks the keyboard's idle
 * poll, to look at the page while the editor is still waiting.
 */
#include "kestra/screen/field_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "pc/machine/machine.hpp"
#include "pc/video/text_dump.hpp"

namespace {

using kestra::FieldOptions;
namespace key = pc::key;

// A key as typed: a text of ordinary characters, or one keystroke word.
using Typed = std::variant<std::string, std::uint16_t>;

// An empty options value filters nothing; each member given here adds one rule, and rules can be
// combined, as upper case with no backslash.
FieldOptions Opts(std::initializer_list<std::uint8_t> members) {
  FieldOptions o;
  for (std::uint8_t m : members) o.With(m);
  return o;
}

class FieldEditorTest : public ::testing::Test {
 public:
  FieldEditorTest() {
    kit.ScreenInit();
    kit.FillBox({.row = 1, .column = 1}, {.row = 25, .column = 80}, '.', EntryAttr);
  }
  void Type(const std::vector<Typed>& keys) {
    for (const Typed& k : keys) {
      if (const auto* s = std::get_if<std::string>(&k)) {
        for (char c : *s)
          machine.keyboard.push(pc::keystroke_for_char(static_cast<std::uint8_t>(c)));
      } else {
        machine.keyboard.push(std::get<std::uint16_t>(k));
      }
    }
  }
  // Runs the editor at (row, col) on text and returns it.
  std::string Edit(int row, int col, std::string text, int max_len, FieldOptions opts,
                   const std::vector<Typed>& keys) {
    // The keys are queued before the editor starts, because nothing adds more while it runs. The
    // list must hold a key that ends the edit, normally Enter, unless the field leaves when full.
    Type(keys);
    // The field starts where the cursor stands, as the editor is given no position of its own.
    kit.CursorTo({.row = row, .column = col});
    editor.EditField(max_len, text, opts);
    return text;
  }
  std::string Text(int row, int col, int count) {
    return pc::text_at(machine.video, row, col, count);
  }

  static constexpr std::uint8_t EntryAttr = 0x1E;  // yellow on blue
  // Worked from 0x1E: the foreground E loses its bright bit 8 and becomes background 6, and the
  // background 1 becomes the foreground, which gives 0x61.
  static constexpr std::uint8_t FieldAttr = 0x61;  // brown on blue: swapped, bright bit dropped
  // The order of these members matters: the machine refers to the clock, the screen kit to the
  // machine, and the editor to both machine and kit, so each must be built after what it uses.
  pc::VirtualClock clock;
  pc::MachineOptions options;
  pc::Machine machine{options, clock, nullptr};
  kestra::ScreenKit kit{machine.video, machine.console};
  kestra::FieldEditor editor{machine.console, machine, kit};
};

struct Case {
  const char* name;
  std::string initial;
  int max_len;
  FieldOptions options;
  std::vector<Typed> keys;
  std::string result;
  unsigned bells;
  std::size_t left_over = 0;  // keys still queued when the editing ended
};

TEST_F(FieldEditorTest, KeysAndFilters) {
  const std::uint16_t enter = key::enter;
  // Each edit starts on the first character in overwrite mode, even after a case that ended with
  // insert on. In the numeric case 1 and 2 are stored and a rings; Left goes back onto the 2, the
  // minus replaces it and the point is appended, giving "1-." with one bell. A field that leaves
  // when full ends on the key that fills it, so c stays queued. One that is full from the start
  // still waits for a key, rings for it and then ends.
  const std::vector<Case> cases = {
      {"initial text cut to the field", "ABCDEFGH", 5, {}, {enter}, "ABCDE", 0},
      {"upper case", "", 12, Opts({FieldOptions::UpperCase}), {"abc", enter}, "ABC", 0},
      {"overwrite in the middle", "HELLO", 12, {}, {key::right, "ip", enter}, "HipLO", 0},
      {"overwrite appends to max, then bell", "AB", 4, {}, {key::end, "cde", enter}, "ABcd", 1},
      {"insert into a full text pushes the last out",
       "ABCD",
       4,
       {},
       {key::insert, key::right, "x", enter},
       "AxBC",
       0},
      {"insert then back to overwrite",
       "ABC",
       8,
       {},
       {key::insert, "x", key::insert, "y", enter},
       "xyBC",
       0},
      {"insert at the end appends",
       "AB",
       4,
       {},
       {key::insert, key::end, "cd", "e", enter},
       "ABcd",
       1},
      {"del after the end moves left only",
       "ABC",
       8,
       {},
       {key::end, key::del, "z", enter},
       "ABz",
       0},
      {"backspace at the end deletes the last",
       "ABC",
       8,
       {},
       {key::end, key::backspace, enter},
       "AB",
       0},
      {"del in the middle", "ABCD", 8, {}, {key::right, key::del, enter}, "ACD", 0},
      {"del on an empty text", "", 8, {}, {key::del, key::backspace, enter}, "", 0},
      {"ctrl-home empties", "ABCD", 8, {}, {key::end, key::ctrl_home, enter}, "", 0},
      {"ctrl-end at the end changes nothing",
       "ABCD",
       8,
       {},
       {key::end, key::ctrl_end, enter},
       "ABCD",
       0},
      {"ctrl-end cuts from the cursor",
       "ABCD",
       8,
       {},
       {key::right, key::right, key::ctrl_end, enter},
       "AB",
       0},
      {"home then type", "ABCD", 8, {}, {key::end, key::home, "z", enter}, "zBCD", 0},
      {"left at the start and right at the end stay",
       "AB",
       8,
       {},
       {key::left, key::end, key::right, "c", enter},
       "ABc",
       0},
      {"numeric: letters ring, cursor keys work",
       "",
       8,
       Opts({FieldOptions::Numeric}),
       {"1a2", key::left, "-.", enter},
       "1-.",
       1},
      {"yes/no stores upper case", "", 3, Opts({FieldOptions::YesNo}), {"yxN", enter}, "YN", 1},
      {"leave when full", "", 2, Opts({FieldOptions::LeaveWhenFull}), {"ab", "c"}, "ab", 0, 1},
      {"leave when full after a refused key",
       "AB",
       2,
       Opts({FieldOptions::LeaveWhenFull}),
       {key::end, "c"},
       "AB",
       1},
      {"escape and other control keys ring",
       "A",
       8,
       {},
       {key::esc, pc::keystroke_word(0x0F, 0x09), pc::key::f1, enter},
       "A",
       3},
      {"no backslash",
       "",
       12,
       Opts({FieldOptions::UpperCase, FieldOptions::NoBackslash}),
       {"a\\b", enter},
       "AB",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The leave-when-full case leaves its c in the queue, and the next case would take it as
    // typed.
    machine.keyboard.clear();
    kit.FillBox({.row = 1, .column = 1}, {.row = 25, .column = 80}, '.', EntryAttr);
    // The machine's bell count keeps running over all cases, so only the difference belongs to
    // this one.
    const unsigned bells_before = machine.video.bell_count();
    EXPECT_EQ(Edit(5, 10, c.initial, c.max_len, c.options, c.keys), c.result);
    EXPECT_EQ(machine.video.bell_count() - bells_before, c.bells);
    EXPECT_EQ(machine.keyboard.size(), c.left_over);
    // Shown in the entry colour afterwards, the cursor after the text.
    EXPECT_EQ(Text(5, 10, static_cast<int>(c.result.size())), c.result);
    // The whole width of the field is checked, not just the text, since the inverse colour covered
    // the blank cells too.
    for (int i = 0; i < c.max_len && 10 + i <= 80; ++i) {
      EXPECT_EQ(pc::attr_at(machine.video, 5, 10 + i), EntryAttr) << "cell " << i;
    }
    // This holds wherever the editing stopped: "HipLO" is left with the cursor on the L, yet it
    // ends in column 10 + 5 = 15.
    EXPECT_EQ(kit.CursorColumn(), 10 + c.result.size());
    EXPECT_EQ(kit.CursorRow(), 5);
  }
}

TEST_F(FieldEditorTest, ShowsTheFieldInTheInverseColourWhileEditing) {
  // Look at the page while the editor waits: the poll that finds no key runs the check.
  struct Probe final : pc::IdleHook {
    FieldEditorTest* test;
    bool seen = false;
    // Only the first poll without a key does the check. It then queues Enter, without which the
    // editor would wait on, and the flag keeps later polls from queueing another.
    void poll(bool found) override {
      if (found || seen) return;
      seen = true;
      EXPECT_EQ(test->Text(3, 5, 6), "AB    ");
      for (int i = 0; i < 6; ++i) EXPECT_EQ(pc::attr_at(test->machine.video, 3, 5 + i), FieldAttr);
      EXPECT_EQ(pc::attr_at(test->machine.video, 3, 11), EntryAttr);
      test->machine.keyboard.push(key::enter);
    }
    void wait() override {}
  } probe;
  probe.test = this;
  machine.keyboard.set_idle_hook(&probe);
  std::string text = "AB";
  kit.CursorTo({.row = 3, .column = 5});
  editor.EditField(6, text, {});
  // The machine is the keyboard's usual hook. It has to be put back before the probe goes out of
  // scope, or the keyboard would keep a pointer to a dead object.
  machine.keyboard.set_idle_hook(&machine);
  EXPECT_TRUE(probe.seen);
  // The unused cells of the field stay blank after the edit, while the dot in column 11, just past
  // its six cells, is untouched.
  EXPECT_EQ(Text(3, 5, 7), "AB    .");
}

TEST_F(FieldEditorTest, NeverGrowsPastItsMaximumOrDrawsPastItsRow) {
  // A 12-character field at column 75 has 6 cells on its row: it is cut to those.
  std::string text =
      Edit(7, 75, "", 12, {}, {"abcdefghij", key::insert, key::home, "z", key::enter});
  // Only abcdef fits in columns 75 to 80. Inserting z at the start then pushes the f out.
  EXPECT_EQ(text, "zabcde");
  EXPECT_EQ(Text(7, 75, 6), "zabcde");
  EXPECT_EQ(Text(8, 1, 10), "..........");
  EXPECT_EQ(pc::attr_at(machine.video, 8, 1), EntryAttr);
  EXPECT_EQ(kit.CursorRow(), 7);
  // The place after the text would be column 81, so the cursor is held on the last column.
  EXPECT_EQ(kit.CursorColumn(), 80);
  // A maximum beyond what a text may hold is held to 255 and the row.
  std::string long_text(300, 'x');
  text = Edit(9, 1, long_text, 1000, {}, {key::enter});
  // From column 1 the row has 80 cells, which is less than 255, so the row sets the limit.
  EXPECT_EQ(text.size(), 80u);
  EXPECT_EQ(Text(10, 1, 3), "...");
}

TEST_F(FieldEditorTest, ReadKeyTextGivesExtendedKeysWhole) {
  // With no key queued the call returns an empty text at once instead of waiting.
  EXPECT_EQ(editor.ReadKeyText(), "");
  Type({"q", key::ctrl_end});
  EXPECT_EQ(editor.ReadKeyText(), "q");
  // An extended key comes as a zero byte and its scan code. The length 2 is needed because a plain
  // literal would end at the zero.
  EXPECT_EQ(editor.ReadKeyText(), std::string("\0\x75", 2));
  // Nothing may be left here: a scan code returned by itself would pass for a typed character,
  // 0x75 for the letter u.
  EXPECT_EQ(editor.ReadKeyText(), "");
}

}  // namespace
