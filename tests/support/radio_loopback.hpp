#pragma once
// Two sound-card AX.25 stacks (Debian's direwolf) joined on one machine: each
// hears UDP on loopback and "plays" through an ALSA file pcm whose pipe paces
// the samples (audio_pace.py) to the other's UDP port, so a real 1200-baud
// AFSK link runs between them. Each offers its AGW interface on a free port.
// Everything started here is stopped when the object goes.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "pc/serial/tcp_connect.hpp"
#include "tests/pc/serial/child_process.hpp"
#include "tests/support/tmux_server.hpp"

namespace testing_support {

class RadioLoopback {
 public:
  static constexpr int sample_rate = 44100;
  // The 9600-baud modem (scrambled FSK) wants 48 kHz.
  static constexpr int sample_rate_9600 = 48000;

  // Why the link cannot run here, or nothing.
  static std::string Unavailable() {
    if (Shell("command -v direwolf").empty()) {
      return "direwolf is not installed (scripts/deps --ci installs it)";
    }
    if (Shell("command -v python3").empty()) return "python3 is not installed";
    return {};
  }

  // modem_baud: 1200 (AFSK) or 9600.
  explicit RadioLoopback(const std::filesystem::path& dir, int modem_baud = 1200) : dir_(dir) {
    const int rate = modem_baud == 9600 ? sample_rate_9600 : sample_rate;
    const std::string python = trimmed(Shell("command -v python3"));
    const std::string pace = std::string(STATION_SOURCE_DIR) + "/tests/support/audio_pace.py";
    for (int i = 0; i < 2; ++i) {
      udp_[i] = free_port(SOCK_DGRAM);
      agw_[i] = free_port(SOCK_STREAM);
    }
    std::ofstream asound(dir_ / ".asoundrc");
    for (int i = 0; i < 2; ++i) {
      // Station i plays into the other's UDP port.
      asound << "pcm.to" << i << " {\n  type file\n  slave.pcm \"null\"\n  file \"|" << python
             << " " << pace << " " << udp_[1 - i] << " " << rate << "\"\n  format \"raw\"\n}\n";
      std::ofstream conf(dir_ / ("stack" + std::to_string(i) + ".conf"));
      conf << "ADEVICE UDP:" << udp_[i] << " to" << i << "\nARATE " << rate
           << "\nACHANNELS 1\nCHANNEL 0\nMYCALL N0STK-" << i + 1 << "\nMODEM " << modem_baud
           << "\nAGWPORT " << agw_[i] << "\nKISSPORT 0\nFULLDUP ON\n";
    }
    asound.close();
    for (int i = 0; i < 2; ++i) {
      const std::string conf = (dir_ / ("stack" + std::to_string(i) + ".conf")).string();
      stacks_[i] = std::make_unique<ChildProcess>(
          std::vector<std::string>{"/usr/bin/env", "HOME=" + dir_.string(),
                                   trimmed(Shell("command -v direwolf")), "-t", "0", "-c", conf},
          log_path(i));
    }
  }
  ~RadioLoopback() {
    for (auto& stack : stacks_) stack.reset();
    // The pacing relays end at the end of their input; any still there are ours
    // (they name our ports) and are stopped by their ids.
    for (int i = 0; i < 2; ++i) {
      const std::string mark = "audio_pace.py " + std::to_string(udp_[i]) + " ";
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline");
        std::string command((std::istreambuf_iterator<char>(file)), {});
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (command.find(mark) != std::string::npos) kill(std::stoi(name), SIGTERM);
      }
    }
  }
  RadioLoopback(const RadioLoopback&) = delete;
  RadioLoopback& operator=(const RadioLoopback&) = delete;

  // Waits (at most 15 s) until both AGW interfaces take connections; else why not.
  std::string WaitReady() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (int i = 0; i < 2; ++i) {
      while (true) {
        const auto result = pc::tcp_connect(agw_address(i), 500);
        if (result.fd >= 0) {
          close(result.fd);
          break;
        }
        if (!stacks_[i]->running() || std::chrono::steady_clock::now() > limit) {
          return "direwolf " + std::to_string(i) + " did not start: " + log(i);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    return {};
  }
  std::string agw_address(int station) const {
    return "127.0.0.1:" + std::to_string(agw_[station]);
  }
  std::string log(int station) const {
    std::ifstream file(log_path(station));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::string log_path(int station) const {
    return (dir_ / ("stack" + std::to_string(station) + ".log")).string();
  }
  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  // A port free now. The stack takes only ports below the kernel's ephemeral
  // range, so one is drawn from 20000-39999 until one binds.
  static int free_port(int type) {
    static std::mt19937 draw(
        static_cast<unsigned>(getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const int port = 20000 + static_cast<int>(draw() % 20000);
      const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_ANY);
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(fd);
      if (free) return port;
    }
    return 0;
  }

  std::filesystem::path dir_;
  std::array<int, 2> udp_{};
  std::array<int, 2> agw_{};
  std::array<std::unique_ptr<ChildProcess>, 2> stacks_;
};

}  // namespace testing_support
