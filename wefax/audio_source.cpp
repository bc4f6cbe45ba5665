/*
 * Chooses the kind of source by the name's prefix, then checks its rate against the common limits
 * before handing it over.
 */
#include "wefax/audio_source.hpp"

#include "wefax/alsa_capture.hpp"
#include "wefax/sound_file.hpp"

namespace wefax {

base::Result<std::unique_ptr<AudioSource>> OpenAudioSource(const std::string& name) {
  std::unique_ptr<AudioSource> source;
  if (name.starts_with("alsa:")) {
    // Drops the five characters of the prefix: "alsa:hw:0" opens "hw:0".
    auto opened = AlsaCapture::Open(name.substr(5));
    if (!opened) return base::fail(opened.error());
    source = std::move(*opened);
  } else {
    auto opened = SoundFile::Open(name);
    if (!opened) return base::fail(opened.error());
    source = std::move(*opened);
  }
  const double rate = source->sample_rate_hz();
  if (rate < lowest_rate_hz || rate > highest_rate_hz) {
    // Returning here destroys the source, which for a capture closes the device.
    return base::fail(name + ": sample rate " + std::to_string(static_cast<long>(rate)) +
                      " Hz; 8000 to 96000 Hz are understood");
  }
  return source;
}

}  // namespace wefax
