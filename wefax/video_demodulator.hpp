#pragma once
// Audio to video: the tone is mixed down around the centre frequency, low-pass
// filtered and decimated to a rate near 8 kHz, and its instantaneous frequency
// becomes a level, 0 at black and 1 at white (beyond them when the tone is).
// Static crashes (samples far above the recent level) are blanked before the
// filter, and the video holds its last level while the filter is full of them;
// steady carriers in the band are taken out after the filter.

#include <cstddef>
#include <span>
#include <vector>

#include "wefax/carrier_notch.hpp"

namespace wefax {

// The tone's envelope over a block of video samples (those not held for a
// crash): an FM signal's is steady, noise's varies.
struct EnvelopeBlock {
  double magnitude = 0, power = 0;
  int count = 0;
};
inline constexpr int envelope_block = 256;  // video samples a block

// Mean power over the squared mean magnitude: 1 for a steady envelope, 4/pi
// (1.27) for noise alone.
double EnvelopeSpread(std::span<const EnvelopeBlock> blocks);

class VideoDemodulator {
 public:
  explicit VideoDemodulator(double sample_rate_hz);

  double video_rate_hz() const { return video_rate_hz_; }
  int decimation() const { return decimation_; }
  // How late the video is against the audio, in seconds (the filter's delay).
  double delay_seconds() const;

  // Appends one video sample for every `decimation()` audio samples, and to
  // `envelope` one block for every `envelope_block` video samples.
  void Push(std::span<const float> audio, std::vector<float>& video,
            std::vector<EnvelopeBlock>* envelope = nullptr);

 private:
  double sample_rate_hz_;
  int decimation_;
  double video_rate_hz_;
  std::vector<float> taps_;  // zeros in front to a whole number of vector steps
  int real_taps_;
  // The mixed signal, each sample stored twice so the filter's window is contiguous.
  std::vector<float> ring_i_, ring_q_;
  std::size_t ring_at_ = 0;
  int phase_count_ = 0;  // audio samples since the last video sample
  double osc_re_ = 1, osc_im_ = 0, step_re_ = 1, step_im_ = 0;
  int since_normalise_ = 0;
  float last_i_ = 0, last_q_ = 0;
  CarrierNotch notch_;
  float level_scale_;
  double power_ = 0;         // the audio's recent mean power, crashes left out
  double power_follow_ = 0;  // its smoothing a sample
  int blanking_ = 0;         // audio samples still to blank after a crash
  int holding_ = 0;          // video samples still to hold
  int blank_after_ = 0;      // audio samples blanked after a crash's last loud one
  float held_ = 0.5f;
  EnvelopeBlock block_;
  int block_samples_ = 0;
};

}  // namespace wefax
