/*
 * Opens a capture device for mono float samples and hands them out through blocking reads. The
 * object returned by Open owns the handle and closes it when destroyed.
 */
#include "wefax/alsa_capture.hpp"

#include <alsa/asoundlib.h>

namespace wefax {

namespace {
constexpr unsigned wanted_rate_hz = 11025;
// Half a second at 11025 Hz is about 5512 frames, the slack a late reader has before an overrun.
constexpr unsigned latency_us = 500'000;
}  // namespace

base::Result<std::unique_ptr<AlsaCapture>> AlsaCapture::Open(const std::string& device) {
  snd_pcm_t* pcm = nullptr;
  int result = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, 0);
  if (result < 0) return base::fail("alsa:" + device + ": " + snd_strerror(result));
  // Mono floats; the plug layer converts and resamples what the card has.
  result = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                              wanted_rate_hz, 1, latency_us);
  snd_pcm_uframes_t buffer = 0, period = 0;
  // Stands as the reported rate if the query below fails.
  unsigned rate = wanted_rate_hz;
  if (result >= 0) {
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_current(pcm, params) >= 0) {
      int direction = 0;
      snd_pcm_hw_params_get_rate(params, &rate, &direction);
    }
    snd_pcm_get_params(pcm, &buffer, &period);
  }
  if (result < 0) {
    std::string error = "alsa:" + device + ": " + snd_strerror(result);
    // No object owns the handle yet, so the destructor will not close it.
    snd_pcm_close(pcm);
    return base::fail(std::move(error));
  }
  return std::unique_ptr<AlsaCapture>(new AlsaCapture(pcm, rate, device));
}

AlsaCapture::~AlsaCapture() {
  snd_pcm_close(pcm_);
}

std::size_t AlsaCapture::Read(std::span<float> mono) {
  for (;;) {
    // With one channel a frame is one float, so the span's size is the frame count; fewer may come
    // back.
    const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, mono.data(), mono.size());
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) continue;
    // An overrun loses audio but the capture goes on.
    if (snd_pcm_recover(pcm_, static_cast<int>(got), 1) < 0) {
      // The text describes the read's error, not the recovery's result.
      error_ = "alsa:" + device_ + ": " + snd_strerror(static_cast<int>(got));
      return 0;
    }
  }
}

}  // namespace wefax
