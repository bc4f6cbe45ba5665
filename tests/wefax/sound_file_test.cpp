// Sound read from a named pipe as a recorder writes it: the reader waits for
// the writer and for the whole header, however it arrives.
#include "wefax/sound_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Heard {
  std::string error;
  double rate_hz = 0;
  std::size_t frames = 0;
};

// Everything the pipe gives, read as sound.
Heard ReadAll(const std::string& path) {
  Heard heard;
  auto opened = wefax::SoundFile::Open(path);
  if (!opened) {
    heard.error = opened.error();
    return heard;
  }
  const auto& sound = *opened;
  heard.rate_hz = sound->sample_rate_hz();
  std::vector<float> block(1024);
  while (const std::size_t got = sound->Read(block)) heard.frames += got;
  heard.error = sound->error();
  return heard;
}

TEST(SoundFileFromPipe, AWavWrittenInPiecesAfterTheReaderOpenedIsReadWhole) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("wefax-pipe-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "radio.wav").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<float> tone(4000);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(0.3f * i);
  const auto encoded = wefax::EncodeWav(tone, 8000);
  ASSERT_TRUE(encoded) << encoded.error();
  const std::vector<std::uint8_t>& wav = *encoded;

  // The reader is waiting when the recorder starts; the recorder's first write
  // holds a few bytes of the header, the rest comes later. Opening the pipe
  // twice (a look first, then the reading) left a moment without a reader, in
  // which the recorder's first write failed and the reader saw the end: a race,
  // so it is run a number of times.
  for (int run = 0; run < 20; ++run) {
    auto reading = std::async(std::launch::async, ReadAll, fifo);
    bool written = true;
    std::thread writer([&] {
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);  // a lost reader: EPIPE, not death
      const int fd = open(fifo.c_str(), O_WRONLY);
      for (const auto& [from, to] :
           {std::pair<std::size_t, std::size_t>{0, 6}, {6, 30}, {30, 44}, {44, wav.size()}}) {
        written =
            written && write(fd, wav.data() + from, to - from) == static_cast<long>(to - from);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      close(fd);
    });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    writer.join();
    const Heard heard = reading.get();
    ASSERT_EQ(heard.error, "") << "run " << run;
    ASSERT_TRUE(written) << "run " << run;
    EXPECT_EQ(heard.rate_hz, 8000);
    EXPECT_EQ(heard.frames, tone.size());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
