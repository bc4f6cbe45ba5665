// Unattended reception's chart names: each chart named by the minute it began
// in UTC, and an existing file never written over.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <sstream>

#include "image/whole_file.hpp"
#include "tests/picture/picture_fixtures.hpp"
#include "tests/support/air_fax.hpp"
#include "tools/pixconv/wefax_audio_commands.hpp"
#include "wefax/sound_file.hpp"

namespace pixconv {
namespace {

using std::chrono::system_clock;
using testing_support::TempDir;

system_clock::time_point Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return system_clock::from_time_t(timegm(&utc));
}

TEST(PixconvWefaxReception, UtcNames) {
  const auto start = Utc(2026, 12, 31, 21, 0, 59);
  EXPECT_EQ(utc_chart_file_name("out/chart.png", start, 1), "out/chart-20261231T2100Z.png");
  EXPECT_EQ(utc_chart_file_name("out/chart.png", start, 2), "out/chart-20261231T2100Z-2.png");
  EXPECT_EQ(utc_chart_file_name("a.b/chart.x.png", Utc(2027, 1, 2, 3, 4, 0), 3),
            "a.b/chart.x-20270102T0304Z-3.png");
  EXPECT_EQ(utc_chart_file_name("chart", start + std::chrono::seconds(1), 1),
            "chart-20261231T2101Z");
}

// Two broadcasts from the independent transmitter, the second a minute and more
// after the first; the recording began at 21:00:00 and ended when it was last
// written, which is where its charts' times come from.
TEST(PixconvWefaxReception, EachChartIsNamedByItsStartAndNoFileIsReplaced) {
  const TempDir dir;
  const air_fax::Picture picture = air_fax::WeatherChart(1809, 40);
  air_fax::Broadcast broadcast;
  broadcast.lines_per_minute = 240;
  broadcast.phasing_s = 10;
  air_fax::Channel channel;
  channel.snr_db = 20;
  std::vector<float> audio = air_fax::Receive(picture, broadcast, channel).audio;
  // The first chart begins about 18 s in; the second about 60 s after the first ends.
  broadcast.before_s = 60;
  channel.seed = 2;
  const std::vector<float> second = air_fax::Receive(picture, broadcast, channel).audio;
  audio.insert(audio.end(), second.begin(), second.end());
  const auto encoded = wefax::EncodeWav(audio, 11025);
  ASSERT_TRUE(encoded) << encoded.error();
  const std::vector<std::uint8_t>& wav = *encoded;
  const std::string recording = dir.file("broadcast.wav");
  const auto written = image::write_file_whole(recording, wav);
  ASSERT_TRUE(written) << written.error();
  const auto ended =
      Utc(2026, 12, 31, 21, 0, 0) + std::chrono::duration_cast<system_clock::duration>(
                                        std::chrono::duration<double>(audio.size() / 11025.0));
  const timespec times[2] = {{system_clock::to_time_t(ended), 0},
                             {system_clock::to_time_t(ended), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, recording.c_str(), times, 0), 0);
  // A chart of an earlier run, by the name the first chart would take.
  const std::vector<std::uint8_t> planted = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(image::write_file_whole(dir.file("chart-20261231T2100Z.png"), planted));

  FromWefaxAudio command;
  command.input = recording;
  command.output = dir.file("chart.png");
  command.utc_names = true;
  std::ostringstream out, err;
  ASSERT_EQ(run(command, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("Chart 1: 240 lines a minute, IOC 576, "), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(": " + dir.file("chart-20261231T2100Z-2.png") + "\nChart 2: "),
            std::string::npos)
      << out.str();
  EXPECT_TRUE(out.str().ends_with(": " + dir.file("chart-20261231T2102Z.png") + "\n")) << out.str();
  EXPECT_EQ(dir.names(),
            (std::vector<std::string>{"broadcast.wav", "chart-20261231T2100Z-2.png",
                                      "chart-20261231T2100Z.png", "chart-20261231T2102Z.png"}));
  const auto kept = image::read_file_whole(dir.file("chart-20261231T2100Z.png"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, planted);
}

}  // namespace
}  // namespace pixconv
