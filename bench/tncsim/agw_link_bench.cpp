// Figures of the AGW bridge over a real 1200-baud AX.25 link between two
// sound-card stacks (direwolf) joined on loopback, and of the bridge alone:
//  1. the stacks alone: 2048 bytes of every value as 16 data frames of 128
//     bytes, handed to the stack at once by a bare AGW client;
//  2. the same 2048 bytes typed in converse mode on a tncsim TNC (16 lines of
//     127 characters and a carriage return, as fast as the TNC takes them),
//     through its bridge, the stacks and the other bridge to the other TNC,
//     and 2048 bytes of every value in transparent mode; the extra time over
//     the stacks alone is the bridges' share;
//  3. the bridge alone, against a fake stack that takes everything at once:
//     converse bytes a second and the cost of one packet;
//  4. one picture sent with Alt-F1 between two kestra (in a private tmux
//     server), each on a tncsim process bridged to its stack: the wall time
//     against the air time of the transfer's bytes at the line rate, and the
//     bridges' share (their CPU time, and the time beyond what the stacks
//     alone would take for the same bytes and the transfer's own pauses).
// Rates are set against the line rate of 1200 bit/s (150 bytes a second).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/program_watch.hpp"
#include "pc/clock/clock.hpp"
#include "pc/serial/tcp_connect.hpp"
#include "tests/pc/serial/child_process.hpp"
#include "tests/support/fake_agw_server.hpp"
#include "tests/support/program_path.hpp"
#include "tests/support/radio_loopback.hpp"
#include "tests/support/transfer_picture.hpp"
#include "tncsim/agw/agw_bridge.hpp"
#include "tncsim/agw/agw_frame.hpp"
#include "tncsim/engine/simulator.hpp"

namespace {

namespace agw = tncsim::agw;
using SteadyClock = std::chrono::steady_clock;
constexpr double line_bytes_per_second = 1200.0 / 8;
constexpr std::size_t payload_bytes = 2048;
constexpr auto give_up = std::chrono::seconds(120);

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// A bare AGW client: frames out, frames in with a time limit.
class AgwClient {
 public:
  explicit AgwClient(const std::string& address) : fd_(pc::tcp_connect(address, 2000).fd) {}
  ~AgwClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void send(char kind, const std::string& from, const std::string& to, std::string data = {}) {
    agw::Frame frame{.kind = kind, .pid = agw::pid_no_layer3, .call_from = from, .call_to = to};
    frame.data.assign(data.begin(), data.end());
    std::vector<std::uint8_t> wire;
    agw::Encode(frame, wire);
    for (std::size_t sent = 0; sent < wire.size();) {
      pollfd entry{fd_, POLLOUT, 0};
      poll(&entry, 1, 1000);
      const ssize_t n = ::send(fd_, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
      if (n <= 0 && errno != EAGAIN) return;
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
  }
  // The next frame of the kind, others passed over.
  std::optional<agw::Frame> wait_for(char kind) {
    const auto limit = SteadyClock::now() + give_up;
    while (SteadyClock::now() < limit) {
      while (!frames_.empty()) {
        agw::Frame frame = std::move(frames_.front());
        frames_.erase(frames_.begin());
        if (frame.kind == kind) return frame;
      }
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      std::uint8_t buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return std::nullopt;
      for (ssize_t i = 0; i < n; ++i) {
        if (auto frame = parser_.push(buffer[i])) frames_.push_back(std::move(*frame));
      }
    }
    return std::nullopt;
  }

 private:
  int fd_;
  agw::Parser parser_;
  std::vector<agw::Frame> frames_;
};

std::string every_byte_payload() {
  std::string data;
  for (std::size_t i = 0; i < payload_bytes; ++i) data += static_cast<char>(i * 7 % 256);
  return data;
}

// 1. Seconds for payload_bytes in frames of 128 between the bare stacks; negative on failure.
double StacksAlone(testing_support::RadioLoopback& radio) {
  AgwClient a(radio.agw_address(0));
  AgwClient b(radio.agw_address(1));
  if (!a.ok() || !b.ok()) return -1;
  a.send(agw::kind::register_call, "N0AAA", "");
  b.send(agw::kind::register_call, "N0BBB", "");
  if (!a.wait_for(agw::kind::register_call) || !b.wait_for(agw::kind::register_call)) return -1;
  a.send(agw::kind::connect, "N0AAA", "N0BBB");
  if (!a.wait_for(agw::kind::connect) || !b.wait_for(agw::kind::connect)) return -1;
  const std::string data = every_byte_payload();
  const auto start = SteadyClock::now();
  for (std::size_t at = 0; at < data.size(); at += 128) {
    a.send(agw::kind::data, "N0AAA", "N0BBB", data.substr(at, 128));
  }
  std::string got;
  while (got.size() < data.size()) {
    const auto frame = b.wait_for(agw::kind::data);
    if (!frame) return -1;
    got.append(frame->data.begin(), frame->data.end());
  }
  const double seconds = SecondsSince(start);
  a.send(agw::kind::disconnect, "N0AAA", "N0BBB");
  a.wait_for(agw::kind::disconnect);
  return got == data ? seconds : -1;
}

void Type(tncsim::TncPort& port, const std::string& text) {
  for (const char c : text) port.write(static_cast<std::uint8_t>(c));
}

// Reads port until text holds part or the limit passes.
bool ReadUntil(tncsim::TncPort& port, std::string& text, std::string_view part) {
  const auto limit = SteadyClock::now() + give_up;
  std::uint8_t buffer[4096];
  while (text.find(part) == std::string::npos) {
    if (SteadyClock::now() > limit) return false;
    const std::size_t n = port.read(buffer);
    text.append(reinterpret_cast<const char*>(buffer), n);
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Types lines of 127 characters and a carriage return, as fast as the TNC
// takes them, until total bytes are typed; returns what was typed.
std::string TypeLines(tncsim::TncPort& port, std::size_t total) {
  std::string typed;
  while (typed.size() < total) {
    std::string line;
    for (int i = 0; i < 127; ++i) line += static_cast<char>('!' + (typed.size() + i) % 90);
    line += '\r';
    for (const char c : line) {
      while (!port.can_take_byte()) std::this_thread::sleep_for(std::chrono::microseconds(200));
      port.write(static_cast<std::uint8_t>(c));
    }
    typed += line;
  }
  return typed;
}

// Writes bytes as fast as the TNC takes them.
void WriteWhileRoom(tncsim::TncPort& port, std::string_view bytes) {
  for (const char c : bytes) {
    while (!port.can_take_byte()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    port.write(static_cast<std::uint8_t>(c));
  }
}

// 2. Seconds for payload_bytes sent on one TNC to arrive at the other, in
// converse mode (typed lines) or transparent mode (every byte value); negative
// on failure. Each run registers calls of its own.
double ThroughTheBridges(testing_support::RadioLoopback& radio, bool transparent) {
  pc::RealClock clock;
  tncsim::Simulator a(clock, {.tnc_count = 1});
  tncsim::Simulator b(clock, {.tnc_count = 1});
  tncsim::AgwBridge bridge_a(a, {.address = radio.agw_address(0)});
  tncsim::AgwBridge bridge_b(b, {.address = radio.agw_address(1)});
  bridge_a.open();
  bridge_b.open();
  for (auto* sim : {&a, &b}) sim->start();
  bridge_a.start();
  bridge_b.start();
  const std::string call_a = transparent ? "N0EEE" : "N0CCC";
  const std::string call_b = transparent ? "N0FFF" : "N0DDD";
  std::string shown_a, shown_b;
  Type(a.port(0), "MYCALL " + call_a + "\r");
  Type(b.port(0), "MYCALL " + call_b + "\r");
  Type(a.port(0), "C " + call_b + "\r");
  if (!ReadUntil(a.port(0), shown_a, "*** CONNECTED to " + call_b + "\r\n") ||
      !ReadUntil(b.port(0), shown_b, "*** CONNECTED to " + call_a + "\r\n")) {
    return -1;
  }
  if (transparent) {
    Type(a.port(0), "\x03TRANS\r");
    Type(b.port(0), "\x03TRANS\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // What the TNC said so far is not data.
  std::uint8_t drain[4096];
  while (b.port(0).read(drain) > 0) {
  }
  shown_b.clear();
  const auto start = SteadyClock::now();
  std::string sent;
  if (transparent) {
    sent = every_byte_payload();
    WriteWhileRoom(a.port(0), sent);
  } else {
    sent = TypeLines(a.port(0), payload_bytes);
  }
  if (!ReadUntil(b.port(0), shown_b, sent)) {
    std::printf("  arrived %zu of %zu bytes\n", shown_b.size(), sent.size());
    return -1;
  }
  const double seconds = SecondsSince(start);
  if (shown_b != sent) {
    std::printf("  arrived %zu bytes for %zu, not the same\n", shown_b.size(), sent.size());
    return -1;
  }
  bridge_a.stop();
  bridge_b.stop();
  return seconds;
}

// 3. The bridge alone: converse bytes a second into a stack that takes all at once.
void BridgeAlone() {
  testing_support::FakeAgwServer server;
  pc::RealClock clock;
  tncsim::Simulator sim(clock, {.tnc_count = 1});
  tncsim::AgwBridge bridge(sim, {.address = server.address()});
  bridge.open();
  sim.start();
  bridge.start();
  std::string shown;
  Type(sim.port(0), "C N0BBB\r");
  if (!ReadUntil(sim.port(0), shown, "*** CONNECTED to N0BBB")) {
    std::printf("bridge alone: no connect\n");
    return;
  }
  constexpr std::size_t total = 256 * 1024;
  const auto start = SteadyClock::now();
  const std::string typed = TypeLines(sim.port(0), total);
  server.wait_until([&] { return server.data_sent().size() >= typed.size(); });
  const double seconds = SecondsSince(start);
  const std::size_t frames = server.frames_of(agw::kind::data).size();
  const bool exact = server.data_sent() == typed;
  std::printf(
      "bridge alone (fake stack): %zu bytes in %zu packets in %.2f s: %.0f bytes/s, %.1f us a "
      "packet, %s\n",
      typed.size(), frames, seconds, typed.size() / seconds, seconds * 1e6 / frames,
      exact ? "exact" : "NOT EXACT");
  std::printf(
      "  one 128-byte packet takes %.0f ms on the 1200-baud air; the bridge's cost is "
      "%.4f %% of it\n",
      128 / line_bytes_per_second * 1000, seconds / frames / (128 / line_bytes_per_second) * 100);
  bridge.stop();
}

// 4. One picture with Alt-F1 over the air between two kestra, each on a bridging
// tncsim; stacks_alone is figure 1 (seconds for payload_bytes), or 0.
void PictureOverTheAir(testing_support::RadioLoopback& radio, const std::filesystem::path& dir,
                       double stacks_alone) {
  namespace fs = std::filesystem;
  const fs::path bin = STATION_BINARY_DIR;
  const fs::path kestra = testing_support::ProgramPath(bin, "kestra");
  const fs::path tncsim = testing_support::ProgramPath(bin, "tncsim");
  if (!fs::exists(kestra) || !fs::exists(tncsim) ||
      bench_support::Shell("command -v tmux").empty()) {
    std::printf("picture transfer (Alt-F1): skipped, needs kestra, tncsim and tmux\n");
    return;
  }
  std::optional<testing_support::ChildProcess> bridges[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path ptys = dir / ("p" + std::to_string(i));
    bridges[i].emplace(
        std::vector<std::string>{tncsim.string(), "--tncs", "1", "--rfc2217-port", "0", "--pty-dir",
                                 ptys.string(), "--agw", radio.agw_address(i)},
        (dir / ("tncsim" + std::to_string(i) + ".log")).string());
    for (int attempt = 0; attempt < 200 && !fs::exists(ptys / "tnc1"); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  bench_support::Tmux tmux(dir);
  const char* stations[] = {"a", "b"};
  const char* calls[] = {"N0GGG", "N0HHH"};
  for (int i = 0; i < 2; ++i) {
    fs::create_directory(dir / stations[i]);
    tmux.Start(stations[i], "cd " + (dir / stations[i]).string() + " && exec " + kestra.string() +
                                " --display tty --com3 " +
                                (dir / ("p" + std::to_string(i)) / "tnc1").string());
    if (!tmux.WaitFor(stations[i], "Alt-Q ends")) {
      std::printf("picture transfer (Alt-F1): failed, kestra did not start\n");
      return;
    }
    tmux.Send(stations[i], "Enter");
    tmux.WaitFor(stations[i], "cmd:");
    tmux.Send(stations[i], std::string("MYCALL Space ") + calls[i] + " Enter");
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  tmux.Send("a", std::string("C Space ") + calls[1] + " Enter");
  // Both ends connected: until its TNC says so, what kestra sends is a command.
  if (!tmux.WaitFor("a", std::string("CONNECTED to ") + calls[1]) ||
      !tmux.WaitFor("b", std::string("CONNECTED to ") + calls[0])) {
    std::printf("picture transfer (Alt-F1): failed, no connection\n");
    return;
  }
  const std::string pix = testing_support::TransferPicture(31);
  { std::ofstream(dir / "a" / "AIR.PIC", std::ios::binary) << pix; }
  tmux.Send("a", "M-F1");
  tmux.WaitFor("a", "Mask :");
  tmux.Send("a", "AIR.PIC Enter");
  tmux.WaitFor("a", "Highlight Filename");
  tmux.Send("a", "Enter");
  tmux.WaitFor("a", "Send fild as :");

  const double cpu0[] = {bench_support::CpuSeconds(bridges[0]->pid()),
                         bench_support::CpuSeconds(bridges[1]->pid())};
  const auto start = SteadyClock::now();
  tmux.Send("a", "Enter");
  if (!tmux.WaitFor("b", "bytes received to AIR.PIC", std::chrono::seconds(420))) {
    std::printf("picture transfer (Alt-F1): failed, the picture did not arrive in 420 s\n");
    return;
  }
  const double wall = SecondsSince(start);
  const double cpu = bench_support::CpuSeconds(bridges[0]->pid()) - cpu0[0] +
                     bench_support::CpuSeconds(bridges[1]->pid()) - cpu0[1];
  const bool same = testing_support::ReadWholeFile(dir / "b" / "AIR.PIC") == pix;

  // On the air: the request, the acceptance, 134 framed blocks, the closing lines.
  constexpr double air_bytes = 30 + 23 + (16002 + 134 * 8) + (7 + 29 + 1) + (23 + 1);
  // The transfer's own pauses on the way to "bytes received" (mode changes and the
  // escape's quiet, about 1.5 s), as the transfer benchmark counts them.
  constexpr double tick = 65536.0 / 1193180.0;
  const double pauses = (10 + 164 + 20 - 9 * 0.5) * tick + 0.05 + 1.0;
  const double at_line_rate = air_bytes / line_bytes_per_second;
  std::printf("picture transfer (Alt-F1, 16002-byte stream, %s): %.1f s wall\n",
              same ? "stored exact" : "STORED FILE DIFFERS", wall);
  std::printf(
      "  %.0f bytes on the air: %.1f s at the line rate, %.0f %% of the line rate reached\n",
      air_bytes, at_line_rate, at_line_rate / wall * 100);
  std::printf("  the bridges' CPU time: %.2f s, %.2f %% of the wall time\n", cpu, cpu / wall * 100);
  if (stacks_alone > 0) {
    const double expected = air_bytes * stacks_alone / payload_bytes + pauses;
    const double share = (wall - expected) / wall * 100;
    std::printf(
        "  the stacks alone: %.1f s for these bytes, and %.1f s of the transfer's own pauses: "
        "%.1f s; the bridges' and kestra's share of the time: %.0f %%%s\n",
        expected - pauses, pauses, expected, share,
        share < 0 ? " (faster than the stacks alone: within the spread of the air)" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool air_only = argc > 1 && std::string(argv[1]) == "--air";
  if (!air_only) BridgeAlone();
  if (const std::string why = testing_support::RadioLoopback::Unavailable(); !why.empty()) {
    std::printf("over the air: skipped, %s\n", why.c_str());
    return 0;
  }
  char dir_template[] = "/tmp/agwbenchXXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::filesystem::path dir = dir_template;
  {
    testing_support::RadioLoopback radio(dir);
    if (const std::string why = radio.WaitReady(); !why.empty()) {
      std::printf("over the air: skipped, %s\n", why.c_str());
    } else {
      const double alone = air_only ? 0 : StacksAlone(radio);
      if (alone > 0) {
        std::printf(
            "stacks alone: %zu bytes in 16 frames in %.1f s: %.1f bytes/s, %.0f %% of the "
            "line rate\n",
            payload_bytes, alone, payload_bytes / alone,
            payload_bytes / alone / line_bytes_per_second * 100);
      } else {
        std::printf("stacks alone: failed or not run\n");
      }
      for (const bool transparent : {false, true}) {
        const double bridged = ThroughTheBridges(radio, transparent);
        const char* how = transparent ? "transparent, every byte value" : "converse, typed lines";
        if (bridged <= 0) {
          std::printf("through the bridges (%s): failed\n", how);
          continue;
        }
        std::printf(
            "through the bridges (%s, PACLEN 128): %zu bytes in %.1f s: %.1f bytes/s, "
            "%.0f %% of the line rate\n",
            how, payload_bytes, bridged, payload_bytes / bridged,
            payload_bytes / bridged / line_bytes_per_second * 100);
        if (alone > 0) {
          const double share = (bridged - alone) / bridged * 100;
          std::printf(
              "  the bridges' share of the time: %.0f %%%s\n", share,
              share < 0 ? " (faster than the stacks alone: within the spread of the air)" : "");
        }
      }
      PictureOverTheAir(radio, dir, alone);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
