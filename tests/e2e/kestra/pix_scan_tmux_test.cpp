// Pix mode in a real terminal against the simulator program: the operator starts
// the TNC's WEFAX stream, captures it as a graphics scan, takes a snapshot and
// saves it; the file holds exactly the simulator's lines where the scan rules
// put them, and the picture converter reads it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "picture/picture_layout.hpp"
#include "picture/picture_stream.hpp"
#include "tests/support/program_path.hpp"
#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;

using testing_support::TmuxServer;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WaitForFile(const fs::path& path) {
  for (int attempt = 0; attempt < 200 && !fs::exists(path); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(path);
}

TEST(PixScanInTmux, SimulatorChartIsCapturedSavedAndConverted) {
  if (!TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
  const fs::path bin(STATION_BINARY_DIR);
  const fs::path kestra = testing_support::ProgramPath(bin, "kestra");
  const fs::path tncsim = testing_support::ProgramPath(bin, "tncsim");
  const fs::path pixconv = testing_support::ProgramPath(bin, "pixconv");
  for (const fs::path& program : {kestra, tncsim, pixconv}) {
    if (!fs::exists(program)) FAIL() << "not built: " << program;
  }
  TmuxServer tmux("pe2e");
  ASSERT_TRUE(tmux.ok());
  const fs::path dir = tmux.dir();

  // The chart the simulator streams: a picture file whose every line differs.
  picture::PictureBytes chart{};
  for (std::size_t i = 0; i < chart.size(); ++i) {
    chart[i] = static_cast<std::uint8_t>((i * 37 + i / 80 * 11) % 256);
  }
  std::ofstream(dir / "chart.pix", std::ios::binary)
      .write(reinterpret_cast<const char*>(chart.data()), chart.size());
  const picture::PictureStream lines = picture::picture_stream(chart);

  // Unpaced: the simulator sends as fast as kestra reads, so only flow control
  // keeps the stream whole.
  const fs::path ptys = dir / "ptys";
  ASSERT_TRUE(tmux.Start("sim", tncsim.string() + " --pty-dir " + ptys.string() +
                                    " --rfc2217-port 0 --no-pacing --wefax " +
                                    (dir / "chart.pix").string()));
  ASSERT_TRUE(WaitForFile(ptys / "tnc1")) << "tncsim made no pty";
  ASSERT_TRUE(tmux.Start("kestra", "cd " + dir.string() + " && " + kestra.string() +
                                       " --display tty --com3 " + (ptys / "tnc1").string()));
  ASSERT_TRUE(tmux.WaitFor("kestra", "KESTRA"));

  ASSERT_TRUE(tmux.Send("kestra", "C-a"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Waiting incomming."));
  ASSERT_TRUE(tmux.Send("kestra", "Enter"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "cmd:"));
  ASSERT_TRUE(tmux.Send("kestra", "-l 'WEFAX 1280'"));
  // Shown as typed and as the TNC echoes it, the two in any interleaving.
  ASSERT_TRUE(tmux.WaitFor("kestra", "1280"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The carriage return and F1 together: the scan starts before the TNC's answer
  // (the echoed line end, then the lines) arrives.
  ASSERT_TRUE(tmux.Send("kestra", "Enter F1"));
  // The graphics page replaces the text screen (braille in a tmux pane).
  for (int attempt = 0; attempt < 100 && tmux.Screen("kestra").find("Waiting") != std::string::npos;
       ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // well over one screenful
  ASSERT_TRUE(tmux.Send("kestra", "F8"));
  ASSERT_TRUE(tmux.Send("kestra", "M-s"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "Output Filename :"));
  ASSERT_TRUE(tmux.Send("kestra", "-l scan.pix"));
  ASSERT_TRUE(tmux.Send("kestra", "Enter"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "File saved to disk.  Hit any key to return."));
  ASSERT_TRUE(tmux.Send("kestra", "Space"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(tmux.Send("kestra", "F10"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(tmux.Send("kestra", "Escape"));
  ASSERT_TRUE(tmux.WaitFor("kestra", "KESTRA"));
  ASSERT_TRUE(tmux.Send("kestra", "M-q"));

  // What the scan received: the chart's lines over and over (after the echoed
  // line end, when the scan started before it arrived). With a scan count of 0
  // every 16000 bytes cover the screen once, each at the same place, so the page
  // holds the lines turned round by where in them the scan started, at the scan
  // rules' places; the snapshot takes the page's own zero gaps with it.
  const std::vector<std::uint8_t> saved = ReadAll(dir / "scan.pix");
  ASSERT_EQ(saved.size(), picture::picture_bytes);
  const std::size_t n = picture::stream_image_bytes;
  const auto matches = [&](std::size_t start) {
    std::vector<std::uint8_t> expected(picture::picture_bytes, 0);
    for (std::size_t k = 0; k < n; ++k) {
      expected[picture::stream_to_buffer_offset(k)] = lines[(k + start) % n];
    }
    // The scan runs on after the snapshot: a wrap before the save puts its two
    // bytes (those at the top left) into the colour and palette numbers again.
    if (saved[picture::colour_byte] != 0 || saved[picture::palette_byte] != 0) {
      expected[picture::colour_byte] = expected[0];
      expected[picture::palette_byte] = expected[1];
    }
    return saved == expected;
  };
  std::optional<std::size_t> start;
  for (std::size_t d = 0; d < n && !start; ++d) {
    if (saved[0] == lines[d] && saved[1] == lines[(d + 1) % n] && matches(d)) start = d;
  }
  if (!start) {
    // Where the page parts from the turn that its first bytes suggest.
    std::string report;
    for (std::size_t d = 0; d < n; ++d) {
      if (saved[0] != lines[d] || saved[1] != lines[(d + 1) % n]) continue;
      std::size_t k = 0;
      while (k < n && saved[picture::stream_to_buffer_offset(k)] == lines[(k + d) % n]) ++k;
      report += " turn " + std::to_string(d) + " holds up to scan byte " + std::to_string(k) + ";";
    }
    std::filesystem::copy_file(dir / "scan.pix", "/tmp/pix_scan_failed.pix",
                               std::filesystem::copy_options::overwrite_existing);
    FAIL() << "the saved page is no turn of the chart's lines:" << report;
  }
  // Usually 15998: the scan began with the echoed line end, two bytes ahead of the lines.
  std::printf("the page starts at byte %zu of the chart's lines\n", *start);

  const std::string png = (dir / "scan.png").string();
  EXPECT_EQ(std::system((pixconv.string() + " to-png " + (dir / "scan.pix").string() + " " + png +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::vector<std::uint8_t> png_bytes = ReadAll(png);
  ASSERT_GE(png_bytes.size(), 8u);
  EXPECT_EQ(std::string(png_bytes.begin() + 1, png_bytes.begin() + 4), "PNG");
}

}  // namespace
