#include "tncsim/agw/agw_bridge.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "pc/serial/tcp_connect.hpp"
#include "tncsim/engine/link_port.hpp"
#include "tncsim/engine/simulator.hpp"

namespace tncsim {
namespace {

// How often the stack is asked how many frames still wait on a busy link,
// and how long an unanswered question is given before it is asked again.
constexpr std::uint64_t query_interval_us = 100'000;
constexpr std::uint64_t query_timeout_us = 2'000'000;
// What waits to be written to the stack before the TNCs stop handing it more.
constexpr std::size_t out_limit = 64 * 1024;

}  // namespace

// What the bridge counts for one TNC; a lost connection resets all of it but the port. frames_sent
// runs on across links, since only its distance from sent_at_query is used.
struct AgwBridge::Tnc {
  std::unique_ptr<LinkPort> port;
  std::uint32_t outstanding = 0;  // frames the stack still holds for the link (estimate)
  std::uint64_t frames_sent = 0;
  // The value of frames_sent when the last question went; frames beyond it cannot be in the
  // stack's answer.
  std::uint64_t sent_at_query = 0;
  bool query_in_flight = false;
  std::uint64_t query_at_us = 0;  // when the last question went, or is next due
  bool busy = false;
  bool disconnect_wanted = false;  // once the stack has sent what it holds
};

AgwBridge::AgwBridge(Simulator& simulator, AgwOptions options)
    : simulator_(simulator),
      options_(std::move(options)),
      stop_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (stop_fd_ < 0) throw std::runtime_error("eventfd failed");
  for (int i = 0; i < simulator_.tnc_count(); ++i) {
    auto tnc = std::make_unique<Tnc>();
    tnc->port = std::make_unique<LinkPort>(simulator_, i);
    tnc->port->take_requests();  // its first registration comes with the connection
    tncs_.push_back(std::move(tnc));
  }
}

// The thread must end before tncs_ is cleared, because its passes walk that list.
AgwBridge::~AgwBridge() {
  stop();
  tncs_.clear();  // the TNCs go back to the simulated air
  if (fd_ >= 0) close(fd_);
  close(stop_fd_);
}

std::string AgwBridge::open() {
  if (ensure_connected()) return "AX.25 stack: AGW interface at " + options_.address;
  return "AX.25 stack: " + options_.address + ": " + last_error_ +
         " (tried again on the next MYCALL or CONNECT)";
}

void AgwBridge::start() {
  if (thread_.joinable()) return;
  // The eventfd stays readable after stop(), so the leftover count is read away here; otherwise
  // the new thread would return on its first check.
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = read(stop_fd_, &count, sizeof count);  // a fresh start
  thread_ = std::thread([this] {
    while (true) {
      pollfd stop{stop_fd_, POLLIN, 0};
      if (poll(&stop, 1, 0) > 0) return;
      serve(10);
    }
  });
}

void AgwBridge::stop() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(stop_fd_, &one, sizeof one);
  thread_.join();
}

// Does nothing when already connected. A new connection starts with an empty queue and a fresh
// parser, since half a frame from the old stream would put the new one out of step, and every
// TNC's call is queued before any other frame.
bool AgwBridge::ensure_connected() {
  if (fd_ >= 0) return true;
  const auto result = pc::tcp_connect(options_.address, options_.connect_timeout_ms, stop_fd_);
  if (result.fd < 0) {
    last_error_ = result.error;
    return false;
  }
  fd_ = result.fd;
  parser_ = agw::Parser{};
  out_.clear();
  for (const auto& tnc : tncs_) send(agw::kind::register_call, tnc->port->mycall(), "");
  return true;
}

void AgwBridge::lose_connection(const std::string& note) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  out_.clear();
  for (const auto& tnc : tncs_) {
    // The LinkPort is moved out and back, so it outlives the reset of the counters.
    auto port = std::move(tnc->port);
    *tnc = Tnc{};  // what was counted for the old connection is gone with it
    tnc->port = std::move(port);
    tnc->port->set_busy(false);
    tnc->port->link_down(note);
  }
}

void AgwBridge::send(char kind, const std::string& from, const std::string& to,
                     std::span<const std::uint8_t> data) {
  agw::Frame frame;
  frame.port = static_cast<std::uint8_t>(options_.radio_port);
  frame.kind = kind;
  frame.pid = kind == agw::kind::data ? agw::pid_no_layer3 : 0;
  frame.call_from = from;
  frame.call_to = to;
  frame.data.assign(data.begin(), data.end());
  agw::Encode(frame, out_);
}

void AgwBridge::serve(int timeout_ms) {
  // One socket carries every TNC, so a single TNC without room stops the reading for all; unread
  // frames then wait in the kernel.
  const bool room = std::all_of(tncs_.begin(), tncs_.end(),
                                [](const auto& tnc) { return tnc->port->can_receive(); });
  if (fd_ >= 0) {
    pollfd entries[2] = {
        {fd_, static_cast<short>((room ? POLLIN : 0) | (out_.empty() ? 0 : POLLOUT)), 0},
        {stop_fd_, POLLIN, 0}};
    poll(entries, 2, timeout_ms);
    if (room && (entries[0].revents & (POLLIN | POLLHUP | POLLERR))) read_stack();
  } else {
    pollfd stop{stop_fd_, POLLIN, 0};
    poll(&stop, 1, timeout_ms);
  }
  const std::uint64_t now_us = simulator_.now_us();
  for (const auto& tnc : tncs_) serve_tnc(*tnc, now_us);
  flush();
}

void AgwBridge::read_stack() {
  std::uint8_t buffer[4096];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    lose_connection("*** " + where() + " closed the connection\r\n");
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    if (auto frame = parser_.push(buffer[i])) handle(*frame);
    if (fd_ < 0) return;
  }
  if (parser_.broken()) lose_connection("*** " + where() + " sent what is not AGW\r\n");
}

// Writes until the queue is empty or the socket is full; what is left on EAGAIN stays queued, and
// serve() then polls for POLLOUT. MSG_NOSIGNAL turns a closed peer into an error instead of a
// SIGPIPE.
void AgwBridge::flush() {
  while (fd_ >= 0 && !out_.empty()) {
    const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(out_.begin(), out_.begin() + n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN) {
        lose_connection("*** " + where() + " closed the connection\r\n");
      }
      return;
    }
  }
}

void AgwBridge::handle(const agw::Frame& frame) {
  // The stack names our station in one call field and the other station in
  // the other; which is which differs between kinds, so both are tried.
  Tnc* tnc = nullptr;
  // A match on call_to ends the search, while one on call_from is held only until a call_to match
  // comes. If both stations are TNCs here, a frame from the first to the second thus goes to the
  // second.
  std::string remote;
  for (const auto& candidate : tncs_) {
    const std::string mycall = candidate->port->mycall();
    if (mycall == frame.call_to) {
      tnc = candidate.get();
      remote = frame.call_from;
      break;
    }
    if (mycall == frame.call_from && !tnc) {
      tnc = candidate.get();
      remote = frame.call_to;
    }
  }
  if (!tnc || frame.port != options_.radio_port) return;
  LinkPort& port = *tnc->port;
  switch (frame.kind) {
    case agw::kind::register_call:
      if (!agw::RegisterAccepted(frame)) {
        port.note("*** " + where() + " refused MYCALL " + port.mycall() + "\r\n");
      }
      break;
    case agw::kind::connect:
      if (!port.link_up(remote)) {
        send(agw::kind::disconnect, port.mycall(), remote);  // linked to another already
      } else {
        tnc->outstanding = 0;
        // With no question in flight, a late answer about an earlier link is passed over.
        tnc->query_in_flight = false;
        tnc->disconnect_wanted = false;
      }
      break;
    case agw::kind::data:
      if (remote == port.remote_call()) port.link_data(frame.data);
      break;
    case agw::kind::disconnect:
      if (remote != port.remote_call()) break;
      if (port.state() == LinkState::connecting) {
        port.link_failed();
      } else {
        port.link_down();
      }
      tnc->outstanding = 0;
      tnc->disconnect_wanted = false;
      break;
    case agw::kind::outstanding_on_link:
      if (const auto count = agw::OutstandingCount(frame); count && tnc->query_in_flight) {
        tnc->query_in_flight = false;
        // Frames sent after the question are added to the answer: asked at 5 sent, now 8 sent and
        // an answer of 4 give 4 + 3 = 7.
        tnc->outstanding =
            *count + static_cast<std::uint32_t>(tnc->frames_sent - tnc->sent_at_query);
      }
      break;
    default:
      break;
  }
}

void AgwBridge::serve_tnc(Tnc& tnc, std::uint64_t now_us) {
  LinkPort& port = *tnc.port;
  for (const LinkRequest& request : port.take_requests()) {
    switch (request.kind) {
      case LinkRequest::Kind::register_call:
        // A fresh connection registers every TNC's call itself.
        if (fd_ >= 0) {
          send(agw::kind::register_call, request.call, "");
        } else {
          // Not there yet: a later connection registers the call then, and a
          // connect request reports the stack missing.
          static_cast<void>(ensure_connected());
        }
        break;
      case LinkRequest::Kind::unregister_call:
        if (fd_ >= 0) send(agw::kind::unregister_call, request.call, "");
        break;
      case LinkRequest::Kind::connect:
        if (!ensure_connected()) {
          port.link_failed("*** no AX.25 stack at " + options_.address + " (" + last_error_ +
                           ")\r\n");
        } else {
          send(agw::kind::connect, port.mycall(), request.call);
        }
        break;
      case LinkRequest::Kind::disconnect:
        if (fd_ < 0) {
          port.link_down();
        } else if (port.state() == LinkState::down) {
          send(agw::kind::disconnect, port.mycall(), request.call);  // a connect given up
        } else {
          tnc.disconnect_wanted = true;  // once what the stack holds has gone
        }
        break;
    }
  }
  const LinkState state = port.state();
  if (fd_ < 0 || (state != LinkState::up && state != LinkState::disconnecting)) return;
  const std::string mycall = port.mycall();
  const std::string remote = port.remote_call();
  std::uint8_t packet[max_packet_bytes];
  while (state == LinkState::up && tnc.outstanding < options_.window_frames &&
         out_.size() < out_limit) {
    const std::size_t n = port.take_packet(packet);
    if (n == 0) break;
    send(agw::kind::data, mycall, remote, {packet, n});
    ++tnc.outstanding;
    ++tnc.frames_sent;
  }
  // Asked at once after new frames (a fast stack is not held up by the
  // interval), else every interval while frames are out.
  const bool waiting = tnc.outstanding > 0 || tnc.disconnect_wanted;
  const bool lost_question = tnc.query_in_flight && now_us >= tnc.query_at_us + query_timeout_us;
  const bool due =
      tnc.frames_sent != tnc.sent_at_query || now_us >= tnc.query_at_us + query_interval_us;
  if (waiting && (lost_question || (!tnc.query_in_flight && due))) {
    send(agw::kind::outstanding_on_link, mycall, remote);
    tnc.query_in_flight = true;
    tnc.query_at_us = now_us;
    tnc.sent_at_query = tnc.frames_sent;
  }
  if (tnc.disconnect_wanted && tnc.outstanding == 0 && !tnc.query_in_flight) {
    send(agw::kind::disconnect, mycall, remote);
    tnc.disconnect_wanted = false;
  }
  const bool busy = tnc.outstanding >= options_.window_frames;
  if (busy != tnc.busy) {
    tnc.busy = busy;
    port.set_busy(busy);
  }
}

}  // namespace tncsim
