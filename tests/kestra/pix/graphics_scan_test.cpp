#include <gtest/gtest.h>

#include <string>

#include "picture/picture_stream.hpp"
#include "tests/kestra/pix/pix_fixture.hpp"

namespace {

using GraphicsScanTest = testing_support::PixTest;

std::string Pattern(std::size_t count, int seed = 7) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) % 251 + 1));
  }
  return bytes;
}

// A picture stream scanned with ScanCount 0 lands line for line, and its last two
// bytes go over the top line's first two bytes and into the buffer's numbers.
TEST_F(GraphicsScanTest, AStreamScannedWithCountZeroLandsLineForLine) {
  picture::PictureBytes sent{};
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + 3);
  sent[picture::colour_byte] = 0x0C;
  sent[picture::palette_byte] = 0x01;
  const picture::PictureStream stream = picture::picture_stream(sent);
  FillBuffer(0x99);
  Press(pc::key::f1);
  Feed(std::string(stream.begin(), stream.end()));

  const auto page = station.machine.video.cga_page();
  for (int y = 0; y < picture::picture_lines; ++y) {
    const std::size_t at = picture::line_offset(y);
    const std::size_t from = y == 0 ? 2 : 0;  // the two numbers went over line 0's start
    for (std::size_t x = from; x < picture::line_bytes; ++x) {
      ASSERT_EQ(page[at + x], sent[at + x]) << "line " << y << " byte " << x;
    }
  }
  EXPECT_EQ(page[0], 0x0C);
  EXPECT_EQ(page[1], 0x01);
  EXPECT_EQ(graphics.PixBuffer()[picture::colour_byte], 0x0C);
  EXPECT_EQ(graphics.PixBuffer()[picture::palette_byte], 0x01);
  EXPECT_EQ(graphics.PixBuffer()[0], 0x99);  // only the two numbers, until a snapshot
  EXPECT_FALSE(pix.State().ScanPosition.wrap_flag);

  // A snapshot takes the page whole, its own (zero) bytes at 8000 and 8001 too.
  Press(pc::key::function_key(8));
  EXPECT_EQ(Buffer(), Page());
  EXPECT_EQ(graphics.PixBuffer()[picture::colour_byte], 0);
}

TEST_F(GraphicsScanTest, SnapshotOfAShortScanKeepsTheUnpaintedLinesZero) {
  FillBuffer(0x99);
  Press(pc::key::function_key(1, false, false, true));  // Alt-F1, four colours
  Feed(Pattern(3 * 80));
  Press(pc::key::function_key(8));
  const auto buffer = Buffer();
  EXPECT_EQ(buffer[picture::line_offset(2) + 79], static_cast<std::uint8_t>(Pattern(240)[239]));
  for (int y = 3; y < picture::picture_lines; ++y) {
    ASSERT_EQ(buffer[picture::line_offset(y)], 0) << y;
  }
  EXPECT_EQ(graphics.PixDisplayMode, kestra::PixDisplay::four_colour);
}

TEST_F(GraphicsScanTest, ScanCountSharesScreenLinesAndChangesFromTheNextByte) {
  pix.State().ScanCount = 9;
  Press(pc::key::f1);
  std::string lines;
  for (char c = 'a'; c < 'a' + 11; ++c) lines += std::string(80, c);
  Feed(lines);
  const auto page = station.machine.video.cga_page();
  EXPECT_EQ(page[0], 'j');       // incoming line 10 was the last on screen line 0
  EXPECT_EQ(page[0x2000], 'k');  // line 11 starts screen line 1
  // PgDn in mid line below the lines painted moves on at once.
  Feed(std::string(40, 'x'));
  Press(pc::key::page_down);
  for (int i = 0; i < 8; ++i) Press(pc::key::page_down);
  EXPECT_EQ(pix.State().ScanCount, 0);
  Feed(std::string(90, 'y'));
  EXPECT_EQ(page[0x2000 + 39], 'x');
  EXPECT_EQ(page[0x2000 + 40], 'y');  // the next byte still goes here, then the line ends
  EXPECT_EQ(page[0x2000 + 41], 'k');
  EXPECT_EQ(page[80 + 40], 0);
  EXPECT_EQ(page[80 + 41], 'y');  // screen line 2, the column kept
}

TEST_F(GraphicsScanTest, RestartJustAfterAWrapStillTakesTheNumbers) {
  Press(pc::key::f1);
  Feed(Pattern(16000) + "\x05");  // one byte after the wrap
  EXPECT_TRUE(pix.State().ScanPosition.wrap_flag);
  Press(pc::key::function_key(1, false, false, true));  // restart in four colours
  EXPECT_EQ(graphics.PixDisplayMode, kestra::PixDisplay::four_colour);
  Feed("\x21\x22\x23");
  EXPECT_EQ(graphics.PixBuffer()[picture::colour_byte], 0x21);
  EXPECT_EQ(graphics.PixBuffer()[picture::palette_byte], 0x22);
  EXPECT_EQ(station.machine.video.cga_page()[0], 0x21);
  EXPECT_FALSE(pix.State().ScanPosition.wrap_flag);
}

// More than the ring's hold-off mark arrives at once: the TNC is held off,
// released as the scan takes the bytes, and every byte is painted.
TEST_F(GraphicsScanTest, AFastTncIsHeldOffAndNoByteIsLost) {
  Press(pc::key::f1);
  const std::string burst = Pattern(5000);
  line->modem_control_history.clear();
  line->receive(burst);
  EXPECT_TRUE(program.Com().HeldOff());
  while (program.Com().CharAvailable()) pix.PixPass();
  EXPECT_FALSE(program.Com().HeldOff());
  EXPECT_EQ(line->modem_control_history,
            (std::vector<std::uint8_t>{kestra::ComPort::ModemControlHeldOff,
                                       kestra::ComPort::ModemControlReceiving}));
  const auto page = station.machine.video.cga_page();
  for (std::size_t i = 0; i < burst.size(); ++i) {
    ASSERT_EQ(page[picture::stream_to_buffer_offset(i)], static_cast<std::uint8_t>(burst[i])) << i;
  }
}

}  // namespace
