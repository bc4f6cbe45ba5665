/*
 * Shares one engine between callers on several threads and a thread of its own that moves time on.
 * Ports and simulator hand their work to with_engine or, for plain queries, lock mutex_ and ask
 * directly. after_engine_call then runs the output callbacks of ports with more to read and wakes
 * the thread if work remains. mutex_ guards the engine, notify_mutex_ the callbacks, and
 * thread_mutex_ the thread and its flags.
 */
#include "tncsim/engine/simulator.hpp"

#include <chrono>
#include <utility>

#include "pc/clock/clock.hpp"

namespace tncsim {

void TncPort::write(std::uint8_t byte) {
  simulator_.with_engine(
      [&](Engine& engine) { engine.input(index_, byte, simulator_.clock_.now_us()); });
}

std::size_t TncPort::write_while_room(std::span<const TimedByte> bytes) {
  // One step, so the escape's silence after is never judged between two of them.
  return simulator_.with_engine([&](Engine& engine) {
    std::size_t taken = 0;
    // Room is checked again before each byte, as the previous one may have used it up. The bytes
    // beyond the returned count remain the caller's to offer again.
    while (taken < bytes.size() && engine.can_take_byte(index_)) {
      engine.input(index_, bytes[taken].byte, bytes[taken].arrival_us);
      ++taken;
    }
    return taken;
  });
}

std::size_t TncPort::read(std::span<std::uint8_t> out) {
  return simulator_.with_engine([&](Engine& engine) { return engine.read(index_, out); });
}

bool TncPort::cts() const {
  std::lock_guard lock(simulator_.mutex_);
  return simulator_.engine_.cts(index_);
}

bool TncPort::can_take_byte() const {
  std::lock_guard lock(simulator_.mutex_);
  return simulator_.engine_.can_take_byte(index_);
}

void TncPort::set_rts(bool on) {
  simulator_.with_engine([&](Engine& engine) { engine.set_rts(index_, on); });
}

void TncPort::set_dtr(bool on) {
  simulator_.with_engine([&](Engine& engine) { engine.set_dtr(index_, on); });
}

void TncPort::set_break(bool on) {
  simulator_.with_engine([&](Engine& engine) { engine.set_break(index_, on); });
}

void TncPort::set_baud(std::uint32_t bits_per_second) {
  simulator_.with_engine([&](Engine& engine) { engine.set_baud(index_, bits_per_second); });
}

// notify() calls a copy, so the old function may still be running when this returns.
void TncPort::set_output_notify(std::function<void()> notify) {
  std::lock_guard lock(simulator_.notify_mutex_);
  notify_ = std::move(notify);
}

Simulator::Simulator(pc::Clock& clock, SimulatorOptions options)
    : clock_(clock), engine_(std::move(options), clock.now_us()) {
  for (int i = 0; i < engine_.tnc_count(); ++i) {
    ports_.push_back(std::make_unique<TncPort>(*this, i));
  }
}

Simulator::~Simulator() {
  // The thread uses the engine and the ports, so it must end before they are destroyed.
  stop();
}

int Simulator::tnc_count() const {
  return static_cast<int>(ports_.size());
}

std::uint64_t Simulator::now_us() const {
  return clock_.now_us();
}

TncPort& Simulator::port(int index) {
  // A negative index turns into a huge one, so at() throws for it as well.
  return *ports_.at(static_cast<std::size_t>(index));
}

void Simulator::set_cts_held_low(int index, bool held) {
  with_engine([&](Engine& engine) { engine.set_cts_held_low(index, held); });
}

void Simulator::set_air_rate(std::uint32_t bytes_per_second) {
  with_engine([&](Engine& engine) { engine.set_air_rate(bytes_per_second); });
}

void Simulator::set_serial_loss_rate(double rate) {
  with_engine([&](Engine& engine) { engine.set_serial_loss_rate(rate); });
}

void Simulator::set_serial_corruption_rate(double rate) {
  with_engine([&](Engine& engine) { engine.set_serial_corruption_rate(rate); });
}

void Simulator::set_air_loss_rate(double rate) {
  with_engine([&](Engine& engine) { engine.set_air_loss_rate(rate); });
}

void Simulator::set_remote_echo(int index, bool on) {
  with_engine([&](Engine& engine) { engine.set_remote_echo(index, on); });
}

void Simulator::step() {
  with_engine([&](Engine& engine) { engine.advance(clock_.now_us()); });
}

void Simulator::push_wefax_line(const ScanLine& line) {
  with_engine([&](Engine& engine) { engine.push_wefax_line(line); });
}

std::size_t Simulator::wefax_backlog() const {
  std::lock_guard lock(mutex_);
  return engine_.wefax_backlog();
}

std::uint64_t Simulator::wefax_starts() const {
  std::lock_guard lock(mutex_);
  return engine_.wefax_starts();
}

void Simulator::collect_grown(std::vector<int>& grown) {
  for (auto& port : ports_) {
    const std::size_t readable = engine_.readable(port->index_);
    if (readable > port->notified_readable_) grown.push_back(port->index_);
    // Stored even when the count fell: once a read from 10 down to 4 is recorded, a rise to 6
    // counts as growth again.
    port->notified_readable_ = readable;
  }
}

void Simulator::notify(const std::vector<int>& grown) {
  for (const int index : grown) {
    std::function<void()> notify;
    {
      std::lock_guard lock(notify_mutex_);
      // Copied under the lock but called without it, so a callback may itself call
      // set_output_notify without deadlock.
      notify = ports_[static_cast<std::size_t>(index)]->notify_;
    }
    if (notify) notify();
  }
}

void Simulator::start() {
  std::lock_guard lock(thread_mutex_);
  if (thread_.joinable()) return;
  thread_stop_ = false;
  thread_ = std::thread([this] { run(); });
}

void Simulator::stop() {
  std::thread thread;
  {
    std::lock_guard lock(thread_mutex_);
    thread_stop_ = true;
    // Moved out under the lock, so that of two concurrent calls only one joins. The join waits
    // outside the lock, which run() needs in order to finish. A callback running on this thread
    // must not call stop(), as it would join itself.
    thread = std::move(thread_);
  }
  thread_wake_.notify_all();
  if (thread.joinable()) thread.join();
}

void Simulator::after_engine_call(const std::vector<int>& grown, bool quiet) {
  notify(grown);
  if (quiet) return;
  {
    std::lock_guard lock(thread_mutex_);
    // Already flagged: the thread will see the work without another wake-up.
    if (thread_work_) return;
    thread_work_ = true;
  }
  thread_wake_.notify_all();
}

void Simulator::run() {
  // Real time, not the clock's: a virtual clock must not be moved on from here.
  constexpr auto step_interval = std::chrono::milliseconds(1);
  // With nothing waiting on time the thread sleeps until an engine call brings work;
  // the long wait is only a safety net.
  constexpr auto quiet_interval = std::chrono::milliseconds(250);
  std::unique_lock lock(thread_mutex_);
  while (!thread_stop_) {
    // Cleared before the step, so work reported while it runs is not lost. The lock is released
    // meanwhile because after_engine_call takes it too.
    thread_work_ = false;
    lock.unlock();
    step();  // sets thread_work_ again when the engine is still busy
    lock.lock();
    if (thread_work_) {
      // Only a stop cuts this wait short; new work does not, which keeps busy steps about a
      // millisecond apart.
      thread_wake_.wait_for(lock, step_interval, [this] { return thread_stop_; });
    } else {
      thread_wake_.wait_for(lock, quiet_interval, [this] { return thread_stop_ || thread_work_; });
    }
  }
}

}  // namespace tncsim
