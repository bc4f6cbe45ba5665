// pixconv left listening: Ctrl-C in the middle of a chart writes the chart so far
// and ends normally. The audio comes through a FIFO that stops mid-chart and stays
// open, as a sound card's would while the operator waits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/air_fax.hpp"
#include "tests/support/program_path.hpp"
#include "wefax/sound_file.hpp"

namespace {

namespace fs = std::filesystem;

constexpr auto exit_wait = std::chrono::seconds(60);

// A PNG's height, from its header; 0 when it is not one.
int PngHeight(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> head(24);
  if (!in.read(reinterpret_cast<char*>(head.data()), 24)) return 0;
  if (head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return 0;
  return (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
}

TEST(PixconvListening, CtrlCMidChartWritesTheChartSoFarAndExitsZero) {
  const fs::path pixconv = testing_support::ProgramPath(STATION_BINARY_DIR, "pixconv");
  if (!fs::exists(pixconv)) GTEST_SKIP() << pixconv << " is not built";
  std::string pattern = (fs::temp_directory_path() / "pixconv-listen-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;

  // 400 rows at 120 a minute from the independent transmitter; only the phasing
  // and the first 100 rows are sent.
  const air_fax::Picture picture = air_fax::WeatherChart(1809, 400);
  air_fax::Broadcast broadcast;
  broadcast.phasing_s = 10;
  air_fax::Channel channel;
  channel.snr_db = 20;
  const air_fax::Reception reception = air_fax::Receive(picture, broadcast, channel);
  const auto encoded = wefax::EncodeWav(reception.audio, 11025);
  ASSERT_TRUE(encoded) << encoded.error();
  const std::vector<std::uint8_t>& wav = *encoded;
  const int rows_sent = 100;
  const std::size_t sent_bytes =
      44 + 2 * static_cast<std::size_t>(reception.first_row_at +
                                        (rows_sent - reception.first_row) * reception.line_samples);
  ASSERT_LT(sent_bytes, wav.size());

  const fs::path fifo = dir / "radio.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path printed = dir / "printed.txt";
  // The header and the start are in the pipe before pixconv opens it, so its first
  // reads find them whole; read and write ends both held, so pixconv's going is no
  // SIGPIPE here.
  const int radio = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(radio, 0);
  const std::size_t first = 32768;
  ASSERT_EQ(::write(radio, wav.data(), first), static_cast<ssize_t>(first));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int out = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    const std::string output = (dir / "chart.png").string();
    ::execl(pixconv.c_str(), "pixconv", "from-wefax-audio", fifo.c_str(), output.c_str(),
            "--utc-names", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Each write returns once pixconv has taken all but a pipe's worth (its Ctrl-C
  // handling is in place before it opens the pipe).
  for (std::size_t at = first; at < sent_bytes;) {
    const ssize_t n = ::write(radio, wav.data() + at, sent_bytes - at);
    ASSERT_GT(n, 0);
    at += static_cast<std::size_t>(n);
  }
  ASSERT_EQ(::kill(child, SIGINT), 0);
  int status = 0;
  pid_t ended = 0;
  const auto give_up = std::chrono::steady_clock::now() + exit_wait;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(radio);
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "pixconv did not end after Ctrl-C";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::vector<fs::path> charts;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".png") charts.push_back(entry.path());
  }
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_TRUE(charts[0].filename().string().starts_with("chart-")) << charts[0];
  // All the rows sent but what was still in the pipe (a few seconds).
  const int rows = PngHeight(charts[0]);
  EXPECT_GE(rows, rows_sent - 20);
  EXPECT_LE(rows, rows_sent + 1);
  std::ifstream in(printed);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Chart 1: 120 lines a minute, IOC 576, "), std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find(charts[0].string()), std::string::npos) << text.str();
  fs::remove_all(dir);
}

}  // namespace
