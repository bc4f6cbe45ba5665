#pragma once
// Live audio from an ALSA capture device (PipeWire and PulseAudio serve ALSA
// clients too), mono at 11025 Hz or the nearest rate the device offers.

#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"
#include "wefax/audio_source.hpp"

typedef struct _snd_pcm snd_pcm_t;

namespace wefax {

class AlsaCapture : public AudioSource {
 public:
  static base::Result<std::unique_ptr<AlsaCapture>> Open(const std::string& device);
  ~AlsaCapture() override;
  AlsaCapture(const AlsaCapture&) = delete;
  AlsaCapture& operator=(const AlsaCapture&) = delete;

  double sample_rate_hz() const override { return rate_hz_; }
  std::int64_t total_frames() const override { return -1; }
  std::size_t Read(std::span<float> mono) override;
  const std::string& error() const override { return error_; }

 private:
  AlsaCapture(snd_pcm_t* pcm, double rate_hz, std::string device)
      : pcm_(pcm), rate_hz_(rate_hz), device_(std::move(device)) {}
  snd_pcm_t* pcm_;
  double rate_hz_;
  std::string device_;
  std::string error_;
};

}  // namespace wefax
