#include "wefax/audio_source.hpp"

#include "wefax/alsa_capture.hpp"
#include "wefax/sound_file.hpp"

namespace wefax {

std::unique_ptr<AudioSource> OpenAudioSource(const std::string& name, std::string& error) {
  std::unique_ptr<AudioSource> source;
  if (name.starts_with("alsa:")) {
    source = AlsaCapture::Open(name.substr(5), error);
  } else {
    source = SoundFile::Open(name, error);
  }
  if (!source) return nullptr;
  const double rate = source->sample_rate_hz();
  if (rate < lowest_rate_hz || rate > highest_rate_hz) {
    error = name + ": sample rate " + std::to_string(static_cast<long>(rate)) +
            " Hz; 8000 to 96000 Hz are understood";
    return nullptr;
  }
  return source;
}

}  // namespace wefax
