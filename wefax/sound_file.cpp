#include "wefax/sound_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace wefax {

base::Result<std::unique_ptr<SoundFile>> SoundFile::Open(const std::string& path) {
  // Opened once and handed over: the system's word for a missing or unreadable
  // file rather than libsndfile's, and a named pipe is never left without a
  // reader (opening it twice, the writer's first bytes could meet neither open
  // and fail, and the reader then see the end before the header).
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail(path + ": " + std::strerror(errno));
  SF_INFO info{};
  // The descriptor stays ours to close, whether libsndfile takes it or not.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (file == nullptr) {
    close(fd);
    return base::fail(path + ": " + sf_strerror(nullptr));
  }
  if (info.channels < 1) {
    sf_close(file);
    close(fd);
    return base::fail(path + ": no sound channels");
  }
  return std::unique_ptr<SoundFile>(new SoundFile(file, info, fd));
}

SoundFile::~SoundFile() {
  sf_close(file_);
  close(fd_);
}

// Averages the channels, so stereo 0.5 and -0.1 give 0.2. A return of 0 means either the end or a
// failure; error() is filled only for a failure.
std::size_t SoundFile::Read(std::span<float> mono) {
  const auto channels = static_cast<std::size_t>(info_.channels);
  frames_.resize(mono.size() * channels);
  const sf_count_t got =
      sf_readf_float(file_, frames_.data(), static_cast<sf_count_t>(mono.size()));
  if (got <= 0) {
    if (sf_error(file_) != SF_ERR_NO_ERROR) error_ = sf_strerror(file_);
    return 0;
  }
  for (std::size_t f = 0; f < static_cast<std::size_t>(got); ++f) {
    float sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += frames_[f * channels + c];
    mono[f] = sum / static_cast<float>(channels);
  }
  return static_cast<std::size_t>(got);
}

namespace {

// libsndfile writes through these into a growing byte buffer.
struct MemoryFile {
  // Borrowed from EncodeWav's caller; a reference to the vector stays good when growth moves its
  // data.
  std::vector<std::uint8_t>& bytes;
  sf_count_t at = 0;
};

sf_count_t memory_length(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  auto& file = *static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(file.bytes.size());
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.at : size;
  // A position before the start is pulled to 0, but one past the end is allowed: a later write
  // fills the gap with zeros, and a read there returns 0 bytes.
  file.at = std::max<sf_count_t>(0, base + offset);
  return file.at;
}

sf_count_t memory_read(void* out, sf_count_t count, void* user) {
  auto& file = *static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(file.bytes.size());
  const sf_count_t n = std::clamp<sf_count_t>(size - file.at, 0, count);
  if (n > 0) std::memcpy(out, file.bytes.data() + file.at, static_cast<std::size_t>(n));
  file.at += n;
  return n;
}

sf_count_t memory_write(const void* in, sf_count_t count, void* user) {
  auto& file = *static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(file.at + count);
  // Grows only, since the library also seeks back to rewrite the header, and that must leave the
  // samples after it in place.
  if (file.bytes.size() < end) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.at, in, static_cast<std::size_t>(count));
  file.at += count;
  return count;
}

sf_count_t memory_tell(void* user) {
  return static_cast<MemoryFile*>(user)->at;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> EncodeWav(std::span<const float> samples,
                                                  int sample_rate_hz) {
  std::vector<std::uint8_t> wav;
  MemoryFile memory{wav};
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  SF_INFO info{};
  info.samplerate = sample_rate_hz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
  if (file == nullptr) return base::fail(sf_strerror(nullptr));
  // Full scale is 1.0; clip rather than wrap.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const auto written =
      sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  const bool complete = written == static_cast<sf_count_t>(samples.size());
  std::string error = complete ? std::string() : sf_strerror(file);
  sf_close(file);
  if (!complete) return base::fail(std::move(error));
  return wav;
}

}  // namespace wefax
