#pragma once
// Finds the black-and-white alternations that start and stop a chart. The
// video is taken in 50 ms blocks, and each block's component at every tone's
// frequency is summed in phase over the last few tenths of a second: a tone
// sounding for seconds adds up where noise and a chart's varied lines do not,
// so a tone is heard at an SNR of 0 dB and through a short fade. A run of
// such windows tells how long the tone has lasted.

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace wefax {

enum class Tone { start_576, start_288, stop };
inline constexpr std::array<Tone, 3> all_tones = {Tone::start_576, Tone::start_288, Tone::stop};

class ToneDetector {
 public:
  explicit ToneDetector(double video_rate_hz);

  // Takes one video sample; true when it completed a block.
  [[nodiscard]] bool Push(float level);

  // Share (0-1) of the last window's variation at the tone's frequency.
  double share(Tone tone) const { return share_[index(tone)]; }
  // How long the current run of the tone has lasted; 0 without one.
  double run_seconds(Tone tone) const;
  // Video sample at which the current (or the last) run began, and the one after its
  // last block with the tone.
  std::uint64_t run_start(Tone tone) const { return run_start_[index(tone)]; }
  std::uint64_t run_end(Tone tone) const { return run_end_[index(tone)]; }
  // Samples taken so far.
  std::uint64_t samples() const { return samples_; }
  int block_samples() const { return static_cast<int>(block_size_); }

  // Blocks summed in phase (0.4 s: a 1000 ppm clock error still keeps the
  // 675 Hz tone in step over it), and the share that counts as the tone.
  static constexpr int window_blocks = 8;
  static constexpr double present_share = 0.04;
  // The alternation's amplitude in levels (a full black-white swing gives about 0.6).
  static constexpr double least_amplitude = 0.25;

 private:
  static std::size_t index(Tone tone) { return static_cast<std::size_t>(tone); }
  void FinishBlock();
  // The first block of the window (0 the oldest) with its share of the tone.
  int FirstToneBlock(std::size_t tone) const;
  int LastToneBlock(std::size_t tone) const;

  double video_rate_hz_;
  std::size_t block_size_;  // kept apart from block_'s capacity, which a copy does not keep
  std::vector<float> block_;
  std::array<std::complex<double>, 3> step_{};    // the tone's phasor turn a sample
  std::array<std::complex<double>, 3> phasor_{};  // at the current sample
  // The window, oldest first: each block's tone components and variation.
  std::vector<std::array<std::complex<double>, 3>> parts_;
  std::vector<double> energies_;
  std::array<double, 3> share_{};
  std::array<bool, 3> running_{};
  std::array<std::uint64_t, 3> run_start_{};
  std::array<std::uint64_t, 3> run_end_{};
  std::uint64_t samples_ = 0;
};

}  // namespace wefax
