#pragma once
// Sound files through libsndfile: WAV (and what else it reads) of any sample
// format, as mono floats; and 16-bit mono WAV encoded in memory.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "wefax/audio_source.hpp"

namespace wefax {

class SoundFile : public AudioSource {
 public:
  // Nothing, with `error` "NAME: reason", when the file cannot be read as sound.
  static std::unique_ptr<SoundFile> Open(const std::string& path, std::string& error);
  ~SoundFile() override;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  double sample_rate_hz() const override { return info_.samplerate; }
  std::int64_t total_frames() const override { return info_.frames; }
  std::size_t Read(std::span<float> mono) override;
  const std::string& error() const override { return error_; }

 private:
  SoundFile(SNDFILE* file, SF_INFO info) : file_(file), info_(info) {}
  SNDFILE* file_;
  SF_INFO info_;
  std::vector<float> frames_;
  std::string error_;
};

// A 16-bit PCM mono WAV file's bytes; samples are clipped to -1..1.
[[nodiscard]] bool EncodeWav(std::span<const float> samples, int sample_rate_hz,
                             std::vector<std::uint8_t>& wav, std::string& error);

}  // namespace wefax
