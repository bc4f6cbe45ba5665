#pragma once
// A set of simulated TNCs on one simulated channel, safe to drive from several
// threads: each TncPort is the computer's side of one TNC's serial line. The
// work is done by the single-threaded Engine under one mutex.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "tncsim/engine/engine.hpp"
#include "tncsim/engine/simulator_options.hpp"

namespace pc {
class Clock;
}

namespace tncsim {

class Simulator;

struct TimedByte {
  std::uint64_t arrival_us;
  std::uint8_t byte;
};

// The computer's side of one TNC; every member thread-safe.
class TncPort {
 public:
  TncPort(Simulator& simulator, int index) : simulator_(simulator), index_(index) {}
  TncPort(const TncPort&) = delete;
  TncPort& operator=(const TncPort&) = delete;

  void write(std::uint8_t byte);  // computer -> TNC
  // Bytes that waited for room since they left the computer: the TNC times
  // them (the transparent-mode escape) by when they were sent. Takes, in one
  // step, as many as it has room for; returns how many.
  std::size_t write_while_room(std::span<const TimedByte> bytes);
  std::size_t read(std::span<std::uint8_t> out);  // TNC -> computer: what is ready now
  [[nodiscard]] bool cts() const;  // false while its input buffer is full, or the CTS fault is on
  // True while the TNC's input buffer has room (whatever the CTS fault says).
  [[nodiscard]] bool can_take_byte() const;
  void set_rts(bool on);
  void set_dtr(bool on);
  void set_break(bool on);
  void set_baud(std::uint32_t bits_per_second);  // pace toward the computer, 0 unlimited
  // Called (any thread, never with the simulator's lock held) when bytes become readable.
  void set_output_notify(std::function<void()> notify);

 private:
  friend class Simulator;
  Simulator& simulator_;
  int index_;
  std::function<void()> notify_;       // guarded by the simulator's notify mutex
  std::size_t notified_readable_ = 0;  // guarded by the simulator's mutex
};

class Simulator {
 public:
  Simulator(pc::Clock& clock, SimulatorOptions options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  int tnc_count() const;
  TncPort& port(int index);
  // The simulator's time, for stamping bytes that arrive from outside.
  std::uint64_t now_us() const;

  void set_cts_held_low(int index, bool held);
  void set_air_rate(std::uint32_t bytes_per_second);
  void set_serial_loss_rate(double rate);
  void set_serial_corruption_rate(double rate);
  void set_air_loss_rate(double rate);
  // The TNC's station sends back every line it receives while connected, like
  // a person at the far end answering (transparent data is not echoed).
  void set_remote_echo(int index, bool on);

  // Moves time on to clock.now_us(): timers, pacing, the air channel. The
  // background thread (start()) calls it; tests on a VirtualClock call it
  // themselves after advancing the clock.
  void step();

  // The live WEFAX stream (see Engine).
  void push_wefax_line(const ScanLine& line);
  std::size_t wefax_backlog() const;
  std::uint64_t wefax_starts() const;
  void start();  // background thread driving step() against the real clock
  void stop();

 private:
  friend class TncPort;
  friend class LinkPort;
  // Runs f on the engine under the lock, then tells the ports whose output grew.
  template <typename F>
  auto with_engine(F&& f) {
    std::vector<int> grown;
    std::unique_lock lock(mutex_);
    if constexpr (std::is_void_v<decltype(f(engine_))>) {
      f(engine_);
      const bool quiet = engine_.quiet();
      collect_grown(grown);
      lock.unlock();
      after_engine_call(grown, quiet);
    } else {
      auto result = f(engine_);
      const bool quiet = engine_.quiet();
      collect_grown(grown);
      lock.unlock();
      after_engine_call(grown, quiet);
      return result;
    }
  }
  // Tells the ports whose output grew, and wakes the background thread when the
  // engine has work that waits on time.
  void after_engine_call(const std::vector<int>& grown, bool quiet);
  void collect_grown(std::vector<int>& grown);
  void notify(const std::vector<int>& grown);
  void run();

  pc::Clock& clock_;
  mutable std::mutex mutex_;
  Engine engine_;
  std::vector<std::unique_ptr<TncPort>> ports_;
  std::mutex notify_mutex_;
  std::mutex thread_mutex_;
  std::condition_variable thread_wake_;
  bool thread_stop_ = false;
  bool thread_work_ = false;  // the engine has work that waits on time
  std::thread thread_;
};

}  // namespace tncsim
