/*
 * Checks the keyboard queue on its own and together with an idle hook, then the tables that turn
 * characters and function or Alt keys into 16-bit key words. Keys go in through push() and come
 * out in order through peek(), take() or read(). The hook is told the result of each key_waiting()
 * call and is called while read() has nothing to return, which lets a test deliver a key in the
 * middle of a blocking read.
 */
#include "pc/keyboard/keyboard.hpp"

#include <gtest/gtest.h>

namespace pc {
namespace {

class RecordingHook final : public IdleHook {
 public:
  explicit RecordingHook(Keyboard& keyboard) : keyboard_(keyboard) {}
  void poll(bool found) override { found ? ++found_polls : ++empty_polls; }
  void wait() override {
    // read() keeps calling wait() until a key turns up, so without this push the test would never
    // end.
    if (++waits == 3) keyboard_.push(key::esc);  // a key arrives while waiting
  }
  int found_polls = 0, empty_polls = 0, waits = 0;

 private:
  Keyboard& keyboard_;
};

TEST(Keyboard, KeepsKeysInOrderAndDropsThemWhenFull) {
  Keyboard keyboard;
  // Five pushes too many: the queue keeps words 1 up to capacity and drops the newest, so the
  // front is still 1. Counting from 1 keeps 0 out of the queue, as read() answers 0 for no key.
  for (std::size_t i = 0; i < Keyboard::capacity + 5; ++i) {
    keyboard.push(static_cast<std::uint16_t>(i + 1));
  }
  EXPECT_EQ(keyboard.size(), Keyboard::capacity);
  EXPECT_EQ(keyboard.peek(), 1);
  EXPECT_EQ(keyboard.take(), 1);
  EXPECT_EQ(keyboard.read(), 2);
  keyboard.clear();
  EXPECT_EQ(keyboard.take(), std::nullopt);
  EXPECT_EQ(keyboard.peek(), std::nullopt);
}

TEST(Keyboard, PollsAndWaitsGoThroughTheIdleHook) {
  Keyboard keyboard;
  RecordingHook hook(keyboard);
  keyboard.set_idle_hook(&hook);
  EXPECT_FALSE(keyboard.key_waiting());
  keyboard.push(key::f1);
  EXPECT_TRUE(keyboard.key_waiting());
  EXPECT_EQ(hook.empty_polls, 1);
  EXPECT_EQ(hook.found_polls, 1);
  EXPECT_EQ(keyboard.read(), key::f1);
  EXPECT_EQ(hook.waits, 0);              // a waiting key is read at once
  EXPECT_EQ(keyboard.read(), key::esc);  // this one came during the third wait
  EXPECT_EQ(hook.waits, 3);
}

TEST(Keyboard, AReadWithNothingToWaitOnAnswersZero) {
  Keyboard keyboard;
  EXPECT_EQ(keyboard.read(), 0);
}

TEST(Keyboard, CharactersGetTheirUsKeyboardWords) {
  struct Case {
    std::uint8_t ch;
    std::uint16_t word;
  };
  // The low byte is the character and the high byte the key's scan code. 'a' (0x61), 'A' (0x41)
  // and Ctrl-A (0x01) share a key, so all three have 0x1E on top. Characters from 0x80 up have no
  // key and get a zero scan code.
  const Case cases[] = {
      {'1', 0x0231},  {'!', 0x0221},  {'0', 0x0B30},  {'a', 0x1E61},  {'A', 0x1E41},
      {'z', 0x2C7A},  {'m', 0x326D},  {' ', 0x3920},  {0x1B, 0x011B}, {'\r', 0x1C0D},
      {'\b', 0x0E08}, {'\t', 0x0F09}, {0x01, 0x1E01}, {0x1A, 0x2C1A}, {0x13, 0x1F13},
      {'~', 0x297E},  {'\\', 0x2B5C}, {'/', 0x352F},  {'=', 0x0D3D},  {0x80, 0x0080},
      {0xFF, 0x00FF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keystroke_for_char(c.ch), c.word) << std::hex << int(c.ch);
  }
}

TEST(Keyboard, FunctionAndAltKeys) {
  EXPECT_EQ(key::function_key(1), key::f1);
  EXPECT_EQ(key::function_key(10), key::f10);
  // The flags are Shift, Ctrl and Alt, in that order. F11 and F12 have ranges of their own and do
  // not continue from F10, and numbers outside 1 to 12 give 0.
  EXPECT_EQ(key::function_key(1, true), 0x5400);
  EXPECT_EQ(key::function_key(10, false, true), 0x6700);
  EXPECT_EQ(key::function_key(1, false, false, true), 0x6800);
  EXPECT_EQ(key::function_key(11), 0x8500);
  EXPECT_EQ(key::function_key(12), 0x8600);
  EXPECT_EQ(key::function_key(12, true), 0x8800);
  EXPECT_EQ(key::function_key(11, false, true), 0x8900);
  EXPECT_EQ(key::function_key(12, false, false, true), 0x8C00);
  EXPECT_EQ(key::function_key(0), 0);
  EXPECT_EQ(key::function_key(13), 0);
  EXPECT_EQ(key::alt_key('a'), 0x1E00);
  EXPECT_EQ(key::alt_key('X'), 0x2D00);
  EXPECT_EQ(key::alt_key('q'), 0x1000);
  // Alt digits follow the keyboard row, where 0 comes after 9: 0x78 for '1', 0x80 for '9', 0x81
  // for '0'.
  EXPECT_EQ(key::alt_key('1'), 0x7800);
  EXPECT_EQ(key::alt_key('9'), 0x8000);
  EXPECT_EQ(key::alt_key('0'), 0x8100);
  EXPECT_EQ(key::alt_key('-'), 0);
}

}  // namespace
}  // namespace pc
