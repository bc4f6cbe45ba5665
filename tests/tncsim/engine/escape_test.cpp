/*
 * Checks how three Ctrl-C end transparent mode while the same bytes inside data pass through. The
 * first test drives an EscapeDetector alone with scripts of waits and bytes; the others type at a
 * whole engine and look at the mode and at both screens. What decides is timing: silence before
 * the first Ctrl-C, short gaps between them, and silence after the third.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "tncsim/engine/escape_detector.hpp"

namespace tncsim {
namespace {

using testing_support::EngineFixture;

// 45 ticks come to about 2.47 s and 5 ticks to about 0.27 s, the silence and the gap used below.
constexpr std::uint64_t tick_us = 54'925;

// One step of a script: wait, then send bytes ("" only waits).
struct Step {
  std::uint64_t wait_us;
  std::string bytes;
};

struct EscapeCase {
  const char* name;
  std::vector<Step> steps;
  bool escapes;
  std::string data;  // what passes on as data
};

TEST(EscapeDetector, TellsTheEscapeFromControlCharactersInData) {
  const std::string cc = "\x03";
  // In "too long a gap" the second Ctrl-C comes 1.2 s after the first, so the first passes on as
  // data. That same gap then serves as the silence before a new sequence, and the last three make
  // the escape.
  const EscapeCase cases[] = {
      {"as the sender times it",
       {{45 * tick_us, cc}, {5 * tick_us, cc}, {5 * tick_us, cc}, {2'000'000, ""}},
       true,
       ""},
      {"data, then the escape",
       {{0, "ab"}, {45 * tick_us, cc}, {5 * tick_us, cc}, {5 * tick_us, cc}, {1'000'000, ""}},
       true,
       "ab"},
      {"no silence before",
       {{0, "ab"}, {100'000, cc}, {5 * tick_us, cc}, {5 * tick_us, cc}, {2'000'000, ""}},
       false,
       "ab\x03\x03\x03"},
      {"in the middle of data",
       {{2'000'000, "a\x03\x03\x03z"}, {2'000'000, ""}},
       false,
       "a\x03\x03\x03z"},
      {"data right after the third",
       {{2'000'000, cc}, {100'000, cc}, {100'000, cc}, {500'000, "x"}, {2'000'000, ""}},
       false,
       "\x03\x03\x03x"},
      {"a fourth one",
       {{2'000'000, cc + cc + cc + cc}, {2'000'000, ""}},
       false,
       "\x03\x03\x03\x03"},
      {"too long a gap",
       {{2'000'000, cc}, {1'200'000, cc}, {200'000, cc}, {200'000, cc}, {2'000'000, ""}},
       true,
       "\x03"},
      {"only two", {{2'000'000, cc + cc}, {3'000'000, ""}}, false, "\x03\x03"},
  };
  for (const EscapeCase& c : cases) {
    EscapeDetector detector;
    detector.reset(0);
    std::uint64_t now = 0;
    std::vector<std::uint8_t> data;
    bool escaped = false;
    for (const Step& step : c.steps) {
      // Time passes in small steps, as the simulator's thread would move it.
      for (std::uint64_t t = 0; t < step.wait_us; t += 10'000) {
        now += std::min<std::uint64_t>(10'000, step.wait_us - t);
        // advance stands on the left so that it runs on every step; after "escaped ||" it would be
        // skipped once the escape was seen.
        escaped = detector.advance(now, data) || escaped;
      }
      for (const char b : step.bytes) detector.push(static_cast<std::uint8_t>(b), now, data);
    }
    EXPECT_EQ(escaped, c.escapes) << c.name;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.data) << c.name;
  }
}

TEST(TransparentMode, PassesEveryByteAndLeavesOnlyByTheEscape) {
  EngineFixture f;
  f.connect_pair();
  f.type(0, "\x03TRANS\r");
  f.type(1, "\x03TRANS\r");
  f.shown(0);
  f.shown(1);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  f.type(0, all);
  f.type(1, all + "\r\x03\r");
  f.wait_us(1000);
  EXPECT_EQ(f.shown(1), all);
  EXPECT_EQ(f.shown(0), all + "\r\x03\r");
  EXPECT_EQ(f.engine.mode(0), TncMode::transparent);

  // The sender's escape: silence, three Ctrl-C 5 ticks apart, then the prompt.
  f.wait_us(45 * tick_us);
  for (int i = 0; i < 3; ++i) {
    f.type(0, "\x03");
    f.wait_us(5 * tick_us);
  }
  // 5 ticks after the third Ctrl-C are too short to decide: a byte could still follow and turn all
  // three into data.
  EXPECT_EQ(f.shown(0), "");
  f.wait_us(1'000'000);
  EXPECT_EQ(f.shown(0), "\r\ncmd:");
  EXPECT_EQ(f.engine.mode(0), TncMode::command);
  EXPECT_EQ(f.shown(1), "");  // the escape never went on the air
  EXPECT_EQ(f.type(0, "CONV\r"), "CONV\r\n");
  EXPECT_EQ(f.engine.mode(0), TncMode::converse);
}

TEST(TransparentMode, EscapeNeedsSilenceEvenRightAfterTheCommand) {
  EngineFixture f;
  f.connect_pair();
  // The three Ctrl-C come at the same moment as the command, so entering the mode must not count
  // as silence. They reach the far station as data.
  f.type(0, "\x03TRANS\r\x03\x03\x03");
  f.wait_us(2'000'000);
  EXPECT_EQ(f.engine.mode(0), TncMode::transparent);
  EXPECT_EQ(f.shown(1), "\x03\x03\x03");
}

}  // namespace
}  // namespace tncsim
