#pragma once
// Sound files through libsndfile: WAV (and what else it reads) of any sample
// format, as mono floats; and 16-bit mono WAV encoded in memory.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "wefax/audio_source.hpp"

namespace wefax {

class SoundFile : public AudioSource {
 public:
  // The error is "NAME: reason" when the file cannot be read as sound.
  static base::Result<std::unique_ptr<SoundFile>> Open(const std::string& path);
  ~SoundFile() override;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  double sample_rate_hz() const override { return info_.samplerate; }
  std::int64_t total_frames() const override { return info_.frames; }
  std::size_t Read(std::span<float> mono) override;
  const std::string& error() const override { return error_; }

 private:
  SoundFile(SNDFILE* file, SF_INFO info, int fd) : file_(file), info_(info), fd_(fd) {}
  SNDFILE* file_;
  SF_INFO info_;
  int fd_;
  std::vector<float> frames_;
  std::string error_;
};

// A 16-bit PCM mono WAV file's bytes; samples are clipped to -1..1.
base::Result<std::vector<std::uint8_t>> EncodeWav(std::span<const float> samples,
                                                  int sample_rate_hz);

}  // namespace wefax
