// The start and stop tones found in generated video, and nothing found in a
// chart's ordinary variation.

#include "wefax/tone_detector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double rate_hz = 8000;

// Black and white alternating at `hz`, for `seconds`, from black (0) to white (1).
void Alternate(std::vector<float>& video, double hz, double seconds) {
  const auto n = static_cast<std::size_t>(seconds * rate_hz);
  // The index starts from zero in each call, so a second call starts a new white half rather than
  // carrying on the phase of the first.
  for (std::size_t i = 0; i < n; ++i) {
    // At 300 Hz a half-cycle is 13.33 samples, so the halves come out 13 or 14 samples long while
    // the average frequency stays exact.
    video.push_back(static_cast<long>(std::floor(i * 2 * hz / rate_hz)) % 2 == 0 ? 1.0f : 0.0f);
  }
}

void Level(std::vector<float>& video, float level, double seconds) {
  video.insert(video.end(), static_cast<std::size_t>(seconds * rate_hz), level);
}

// Keeps the highest run length seen for each tone, since a test looks only after the whole video
// has been pushed.
struct Feed {
  wefax::ToneDetector detector{rate_hz};
  // Indexed by the enumerator's value, so the three slots need values from 0 to 2.
  std::vector<double> longest = std::vector<double>(3, 0.0);
  void Push(const std::vector<float>& video) {
    for (const float v : video) {
      // Run lengths are read only after a sample for which the detector's Push returns true.
      if (!detector.Push(v)) continue;
      for (const wefax::Tone tone : wefax::all_tones) {
        auto& l = longest[static_cast<std::size_t>(tone)];
        l = std::max(l, detector.run_seconds(tone));
      }
    }
  }
  double longest_run(wefax::Tone tone) const { return longest[static_cast<std::size_t>(tone)]; }
};

TEST(ToneDetector, TellsEachToneAndHowLongItLasted) {
  struct Case {
    double hz;
    wefax::Tone tone;
  };
  for (const Case c : {Case{300, wefax::Tone::start_576}, Case{675, wefax::Tone::start_288},
                       Case{450, wefax::Tone::stop}}) {
    SCOPED_TRACE(c.hz);
    std::vector<float> video;
    Level(video, 0, 1);
    Alternate(video, c.hz, 3);
    Level(video, 1, 1);
    Feed feed;
    feed.Push(video);
    for (const wefax::Tone tone : wefax::all_tones) {
      if (tone == c.tone) {
        EXPECT_NEAR(feed.longest_run(tone), 3, 0.1);
        // The run began when the tone did, within a block.
        EXPECT_NEAR(static_cast<double>(feed.detector.run_start(tone)), 1 * rate_hz, 400);
        // One second of black and three of tone end at sample 32000; a further second of white
        // follows, so the run's ends must outlast the run.
        EXPECT_NEAR(static_cast<double>(feed.detector.run_end(tone)), 4 * rate_hz, 400);
      } else {
        // Exactly zero: no reading may show even a brief run of another tone.
        EXPECT_EQ(feed.longest_run(tone), 0);
      }
    }
  }
}

TEST(ToneDetector, BridgesAShortDropoutButNotALongOne) {
  // The short gap counts as part of one 2.15 s run; the long one leaves two runs of 1 s, which
  // must not be added up.
  for (const double gap : {0.15, 1.5}) {
    SCOPED_TRACE(gap);
    std::vector<float> video;
    Alternate(video, 300, 1);
    Level(video, 0.5f, gap);
    Alternate(video, 300, 1);
    Feed feed;
    feed.Push(video);
    if (gap < 1) {
      EXPECT_NEAR(feed.longest_run(wefax::Tone::start_576), 2 + gap, 0.1);
    } else {
      EXPECT_NEAR(feed.longest_run(wefax::Tone::start_576), 1, 0.1);
    }
  }
}

TEST(ToneDetector, HearsATonePartlyDrownedInNoise) {
  // The tone at a third of the variation: white noise carries the rest.
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.9f);
  std::vector<float> video;
  // Grey at the tone's own mean, so the average level does not step where the tone starts or
  // stops.
  Level(video, 0.5f, 1);
  Alternate(video, 450, 4);
  Level(video, 0.5f, 1);
  for (float& v : video) v += noise(random);
  Feed feed;
  feed.Push(video);
  EXPECT_NEAR(feed.longest_run(wefax::Tone::stop), 4, 0.3);
  EXPECT_EQ(feed.longest_run(wefax::Tone::start_576), 0);
}

TEST(ToneDetector, ChartLinesAndNoiseAreNoTone) {
  // Lines of random black and white runs, like lettering, and plain noise.
  std::mt19937 random(3);
  std::vector<float> video;
  // Half-cycles of the three tones last about 6 to 13 samples, within this range, so only regular
  // repetition sets a tone apart.
  std::uniform_int_distribution<int> run(5, 400);
  for (float level = 1; video.size() < 20 * rate_hz; level = 1 - level) {
    video.insert(video.end(), static_cast<std::size_t>(run(random)), level);
  }
  std::normal_distribution<float> noise(0.5f, 0.3f);
  for (int i = 0; i < 10 * rate_hz; ++i) video.push_back(noise(random));
  Feed feed;
  feed.Push(video);
  for (const wefax::Tone tone : wefax::all_tones) EXPECT_LT(feed.longest_run(tone), 0.5);
}

}  // namespace
