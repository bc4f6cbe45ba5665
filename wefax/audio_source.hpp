#pragma once
// Where a receiver's audio comes from: a recording or a sound card, as mono
// samples (channels averaged) at the source's own rate.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"

namespace wefax {

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual double sample_rate_hz() const = 0;
  // Frames in all, or -1 for live audio.
  virtual std::int64_t total_frames() const = 0;
  // Fills the start of `mono` (waiting for live audio); 0 at the end or on failure.
  virtual std::size_t Read(std::span<float> mono) = 0;
  // Why the last Read gave nothing, when it was not the end of a recording.
  virtual const std::string& error() const = 0;
};

inline constexpr double lowest_rate_hz = 8000;
inline constexpr double highest_rate_hz = 96000;

// "alsa:DEVICE" is a capture device, anything else a sound file. The error is
// "NAME: reason" when it cannot be opened or its rate is outside 8 to 96 kHz.
base::Result<std::unique_ptr<AudioSource>> OpenAudioSource(const std::string& name);

}  // namespace wefax
