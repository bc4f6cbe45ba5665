#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.hpp"
#include "tnc/tnc_commands.hpp"
#include "tncsim/engine/test_chart.hpp"

namespace tncsim {
namespace {

using testing_support::EngineFixture;

std::vector<ScanLine> three_lines() {
  std::vector<ScanLine> lines(3);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].fill(static_cast<std::uint8_t>(i + 1));
  return lines;
}

TEST(Wefax, EchoThenScanLinesInTurnUntilCtrlC) {
  EngineFixture f(SimulatorOptions{.command_echo = true, .wefax_lines = three_lines()});
  f.engine.input(0, "WEFAX 1280\r", f.now_us);
  std::string got;
  for (int i = 0; i < 100 && got.size() < 12 + 7 * 80; ++i) got += f.shown(0);
  ASSERT_GE(got.size(), 12u + 7 * 80);
  EXPECT_EQ(got.substr(0, 12), "WEFAX 1280\r\n");
  for (std::size_t row = 0; row < 7; ++row) {
    EXPECT_EQ(got.substr(12 + row * 80, 80), std::string(80, static_cast<char>(row % 3 + 1)))
        << row;
  }
  // The stream goes on while nobody stops it, and keeps to a bounded lookahead.
  f.wait_us(1'000'000);
  EXPECT_LE(f.engine.buffered_bytes(0), wefax_lookahead + 80);
  EXPECT_FALSE(f.shown(0).empty());

  // Ctrl-C ends it; scan bytes not yet read are dropped; CR brings the prompt.
  f.wait_us(1000);
  f.engine.input(0, tnc::command_char, f.now_us);
  EXPECT_EQ(f.engine.mode(0), TncMode::command);
  EXPECT_EQ(f.shown(0), "");
  EXPECT_EQ(f.type(0, "\r"), "\r\ncmd:");
}

// Without echo nothing comes before the stream, so the first byte is the first
// of a scan line; a bad parameter still gets its line break and reply.
TEST(Wefax, WithoutEchoTheStreamStartsWithTheFirstScanByte) {
  EngineFixture f(SimulatorOptions{.wefax_lines = three_lines()});
  f.engine.input(0, "WEFAX 1280\r", f.now_us);
  std::string got;
  for (int i = 0; i < 100 && got.size() < 2 * 80; ++i) got += f.shown(0);
  ASSERT_GE(got.size(), 2u * 80);
  EXPECT_EQ(got.substr(0, 160), std::string(80, '\x01') + std::string(80, '\x02'));

  f.engine.input(0, tnc::command_char, f.now_us);
  f.shown(0);
  EXPECT_TRUE(f.type(0, "WEFAX 0\r").starts_with("\r\n")) << f.shown(0);
}

TEST(Wefax, StreamArrivesAtTheLineRateAndStopsWhileRtsIsLow) {
  EngineFixture f;
  f.engine.set_baud(0, 9600);
  f.engine.input(0, "wefax 1280\r", f.now_us);
  std::size_t got = 0;
  for (int ms = 0; ms < 1000; ++ms) {
    f.wait_us(1000);
    got += f.shown(0).size();
  }
  EXPECT_NEAR(static_cast<double>(got), 960.0, 2.0);
  f.engine.set_rts(0, false);
  f.wait_us(500'000);
  EXPECT_EQ(f.shown(0), "");
  f.engine.set_rts(0, true);
  f.wait_us(10'000);
  EXPECT_FALSE(f.shown(0).empty());
}

TEST(Wefax, TestChartShowsFrameCircleDiagonalsAndLettering) {
  const std::vector<ScanLine> chart = make_test_chart();
  ASSERT_EQ(chart.size(), static_cast<std::size_t>(test_chart_height));
  for (int x : {0, 100, 639}) {
    EXPECT_TRUE(pixel_at(chart, x, 0)) << x;
    EXPECT_TRUE(pixel_at(chart, x, 479)) << x;
  }
  EXPECT_TRUE(pixel_at(chart, 320, 240));         // where the diagonals cross
  EXPECT_TRUE(pixel_at(chart, 320 + 180, 240));   // on the circle
  EXPECT_FALSE(pixel_at(chart, 320 + 100, 250));  // inside, off every line
  EXPECT_TRUE(pixel_at(chart, 80, 300));          // a grid line
  // The lettering band: ink, but far less than all of it.
  int ink = 0;
  for (int y = 52; y < 52 + 42; ++y) {
    for (int x = 20; x < 620; ++x) ink += pixel_at(chart, x, y);
  }
  EXPECT_GT(ink, 3000);
  EXPECT_LT(ink, 600 * 42 / 2);
  // The first letter, T: its bar across the top and its stem down the middle.
  const int left = (640 - (17 * 6 * 6 - 6)) / 2;
  EXPECT_TRUE(pixel_at(chart, left + 1, 53));
  EXPECT_TRUE(pixel_at(chart, left + 4 * 6 + 1, 53));
  EXPECT_TRUE(pixel_at(chart, left + 2 * 6 + 1, 52 + 6 * 6 + 1));
  EXPECT_FALSE(pixel_at(chart, left + 1, 52 + 6 * 6 + 1));
}

}  // namespace
}  // namespace tncsim

namespace tncsim {
namespace {

ScanLine line_of(std::uint8_t byte) {
  ScanLine line;
  line.fill(byte);
  return line;
}

TEST(Wefax, ALiveStreamCarriesTheReceivedLinesOnlyWhileInWefaxMode) {
  testing_support::EngineFixture f(SimulatorOptions{.command_echo = true, .wefax_live = true});
  // Nobody in WEFAX mode: the line goes nowhere.
  f.engine.push_wefax_line(line_of(9));
  f.engine.input(0, "WEFAX 1280\r", f.now_us);
  EXPECT_EQ(f.engine.wefax_starts(), 1u);
  EXPECT_EQ(f.shown(0), "WEFAX 1280\r\n");
  // Nothing received, nothing sent, and nothing waits on time.
  f.wait_us(100'000);
  EXPECT_EQ(f.shown(0), "");
  EXPECT_TRUE(f.engine.quiet());

  for (std::uint8_t b = 1; b <= 5; ++b) f.engine.push_wefax_line(line_of(b));
  EXPECT_GT(f.engine.wefax_backlog(), 0u);
  std::string got;
  for (int i = 0; i < 20; ++i) got += f.shown(0);
  ASSERT_EQ(got.size(), 5u * 80);
  for (std::size_t row = 0; row < 5; ++row) {
    EXPECT_EQ(got.substr(row * 80, 80), std::string(80, static_cast<char>(row + 1))) << row;
  }
  EXPECT_EQ(f.engine.wefax_backlog(), 0u);

  // Ctrl-C drops what was received and not yet sent.
  for (std::uint8_t b = 1; b <= 5; ++b) f.engine.push_wefax_line(line_of(b));
  f.engine.input(0, tnc::command_char, f.now_us);
  EXPECT_EQ(f.engine.wefax_backlog(), 0u);
  EXPECT_EQ(f.shown(0), "");
  f.engine.push_wefax_line(line_of(7));
  EXPECT_EQ(f.shown(0), "");
  f.type(0, "WEFAX 1280\r");
  EXPECT_EQ(f.engine.wefax_starts(), 2u);
}

TEST(Wefax, ALiveStreamHoldsABoundedNumberOfLines) {
  testing_support::EngineFixture f(SimulatorOptions{.command_echo = true, .wefax_live = true});
  f.engine.input(0, "WEFAX 1280\r", f.now_us);
  f.engine.set_rts(0, false);  // the computer holds the TNC off
  for (std::size_t i = 0; i < 3 * wefax_live_capacity; ++i) {
    f.engine.push_wefax_line(line_of(static_cast<std::uint8_t>(i % 251)));
  }
  EXPECT_LE(f.engine.wefax_backlog(), wefax_live_capacity);
  EXPECT_LE(f.engine.buffered_bytes(0), wefax_lookahead + 80 + 12);
}

}  // namespace
}  // namespace tncsim
