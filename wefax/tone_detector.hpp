#pragma once
// Finds the black-and-white alternations that start and stop a chart: the
// video is cut into 50 ms blocks, and a tone counts as present in a block
// when most of the block's variation is at its frequency. A run of blocks
// with the tone (one block's dropout forgiven) tells how long it has lasted.

#include <array>
#include <cstdint>
#include <vector>

namespace wefax {

enum class Tone { start_576, start_288, stop };
inline constexpr std::array<Tone, 3> all_tones = {Tone::start_576, Tone::start_288, Tone::stop};

class ToneDetector {
 public:
  explicit ToneDetector(double video_rate_hz);

  // Takes one video sample; true when it completed a block.
  bool Push(float level);

  // Share (0-1) of the last block's variation at the tone's frequency.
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

  static constexpr double present_share = 0.45;

 private:
  static std::size_t index(Tone tone) { return static_cast<std::size_t>(tone); }
  void FinishBlock();

  double video_rate_hz_;
  std::size_t block_size_;  // kept apart from block_'s capacity, which a copy does not keep
  std::vector<float> block_;
  std::array<double, 3> coefficient_{};
  std::array<double, 3> share_{};
  std::array<int, 3> run_blocks_{};
  std::array<int, 3> missed_{};
  std::array<std::uint64_t, 3> run_start_{};
  std::array<std::uint64_t, 3> run_end_{};
  std::uint64_t samples_ = 0;
};

}  // namespace wefax
