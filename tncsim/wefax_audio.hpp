#pragma once
// The WEFAX stream from a receiver's audio: a thread decodes a recording or a
// capture device and hands each chart line, as 640 one-bit pixels, to the
// simulator. A recording plays from its start each time a TNC enters WEFAX mode
// (in real time, or as fast as the TNCs take the lines); a device is listened
// to all the time, and what it brings while no TNC is in WEFAX mode is lost.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "wefax/audio_source.hpp"

namespace tncsim {

class Simulator;

struct WefaxAudioOptions {
  std::string source;         // a sound file, or "alsa:DEVICE"
  bool real_time = true;      // a recording plays at the transmission's pace
  bool dither = false;        // ordered dithering instead of a threshold
  std::optional<double> ppm;  // sample-clock error; measured when not given
  // Taken where the audio does not tell (no phasing, no start tone); 0: the usual.
  int lines_per_minute = 0;
  int ioc = 0;
};

class WefaxAudioFeed {
 public:
  WefaxAudioFeed(Simulator& simulator, WefaxAudioOptions options);
  ~WefaxAudioFeed();
  WefaxAudioFeed(const WefaxAudioFeed&) = delete;
  WefaxAudioFeed& operator=(const WefaxAudioFeed&) = delete;

  // Opens the source once to check it; the error is "NAME: reason".
  base::Status Start();
  void Stop();

 private:
  void Run();
  // Decodes until the source ends or Stop(), or (a recording) a TNC enters WEFAX mode again.
  void Play(wefax::AudioSource& source);
  [[nodiscard]] bool live() const;

  Simulator& simulator_;
  WefaxAudioOptions options_;
  std::unique_ptr<wefax::AudioSource> source_;  // opened by Start()
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tncsim
