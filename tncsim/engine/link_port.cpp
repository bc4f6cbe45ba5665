/*
 * Lets an outside stack drive one TNC's link by passing calls on to the engine under a fixed
 * index. News from the stack goes through the simulator's with_engine, while the plain queries and
 * take_requests lock its mutex and ask the engine directly. The constructor takes the link over
 * and the destructor gives it back, so the simulator must outlive the port.
 */
#include "tncsim/engine/link_port.hpp"

#include "pc/clock/clock.hpp"
#include "tncsim/engine/simulator.hpp"

namespace tncsim {

LinkPort::LinkPort(Simulator& simulator, int index) : simulator_(simulator), index_(index) {
  simulator_.with_engine([&](Engine& engine) { engine.set_outside_link(index_, true); });
}

LinkPort::~LinkPort() {
  simulator_.with_engine([&](Engine& engine) { engine.set_outside_link(index_, false); });
}

std::string LinkPort::mycall() const {
  std::lock_guard lock(simulator_.mutex_);
  return simulator_.engine_.mycall(index_);
}

std::string LinkPort::remote_call() const {
  std::lock_guard lock(simulator_.mutex_);
  return simulator_.engine_.remote_call(index_);
}

LinkState LinkPort::state() const {
  std::lock_guard lock(simulator_.mutex_);
  return simulator_.engine_.link_state(index_);
}

// Locks the mutex itself instead of using with_engine, so collecting requests runs no output
// callback and does not wake the simulator's thread.
std::vector<LinkRequest> LinkPort::take_requests() {
  std::lock_guard lock(simulator_.mutex_);
  return simulator_.engine_.take_link_requests(index_);
}

std::size_t LinkPort::take_packet(std::span<std::uint8_t> out) {
  // Taking bytes makes room: CTS may come back, which with_engine reports.
  return simulator_.with_engine(
      [&](Engine& engine) { return engine.take_packet(index_, out, simulator_.clock_.now_us()); });
}

bool LinkPort::link_up(std::string_view remote_call) {
  return simulator_.with_engine(
      [&](Engine& engine) { return engine.link_up(index_, remote_call); });
}

void LinkPort::link_failed(std::string_view note) {
  simulator_.with_engine([&](Engine& engine) { engine.link_failed(index_, note); });
}

void LinkPort::link_down(std::string_view note) {
  simulator_.with_engine([&](Engine& engine) { engine.link_down(index_, note); });
}

void LinkPort::link_data(std::span<const std::uint8_t> bytes) {
  simulator_.with_engine([&](Engine& engine) { engine.link_data(index_, bytes); });
}

// A snapshot: the lock is gone on return, so another thread may change the answer before a
// link_data that relies on it.
bool LinkPort::can_receive() const {
  std::lock_guard lock(simulator_.mutex_);
  return simulator_.engine_.link_can_receive(index_);
}

void LinkPort::set_busy(bool busy) {
  simulator_.with_engine([&](Engine& engine) { engine.set_link_busy(index_, busy); });
}

void LinkPort::note(std::string_view line) {
  simulator_.with_engine([&](Engine& engine) { engine.link_note(index_, line); });
}

}  // namespace tncsim
