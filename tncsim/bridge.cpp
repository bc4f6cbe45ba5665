#include "tncsim/bridge.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "pc/serial/tty_settings.hpp"
#include "tncsim/engine/simulator.hpp"
#include "tncsim/pty_dir_lock.hpp"
#include "tncsim/pty_endpoint.hpp"
#include "tncsim/rfc2217_session.hpp"
#include "tncsim/timed_input.hpp"

namespace tncsim {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Output is taken from a TNC only while every reader's backlog is below this.
constexpr std::size_t backlog_limit = 16 * 1024;
// Input from a pty waits here, stamped, while the TNC's buffer is full. A pty
// carries no CTS and tells its writer nothing of what the kernel holds (about
// 20 KB, more than a picture), so the writer cannot wait for the TNC: what it
// sends is taken at once, and the stamps stay true for the transparent-mode
// escape, whose silence would otherwise vanish behind a backlog in the kernel.
constexpr std::size_t pty_input_limit = 64 * 1024;
// From an RFC 2217 client only a little more than the TNC takes: the client
// sees CTS drop and waits, and what it sent meanwhile waits in the socket.
constexpr std::size_t client_input_limit = 256;
// CTS, pty open/close and the pty's baud rate are looked at this often while
// anything moves; each quiet round waits longer, up to idle_poll_ms.
constexpr int poll_ms = 10;
constexpr int idle_poll_ms = 100;

// Writes what it can without blocking; false when the peer is gone.
bool flush(int fd, Bytes& out, bool socket) {
  while (!out.empty()) {
    // A pty is no socket, so it needs write(); for sockets MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE.
    const ssize_t n =
        socket ? send(fd, out.data(), out.size(), MSG_NOSIGNAL) : write(fd, out.data(), out.size());
    if (n > 0) {
      out.erase(out.begin(), out.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN leaves the rest in out for a later round and still counts as success.
    return n < 0 && errno == EAGAIN;
  }
  return true;
}

}  // namespace

struct Bridge::Client {
  Client(int socket, TncPort& port, bool pacing) : fd(socket), session(port, pacing) {}
  ~Client() { close(fd); }
  int fd;
  Rfc2217Session session;
  Bytes out;
};

struct Bridge::Tnc {
  ~Tnc() {
    if (listener >= 0) close(listener);
  }
  int index = 0;
  TncPort* port = nullptr;
  std::unique_ptr<PtyEndpoint> pty;
  bool pty_active = false;
  std::uint32_t pty_baud = 0;
  Bytes pty_out;
  int listener = -1;
  int listen_port = 0;
  std::vector<std::unique_ptr<Client>> clients;
  TimedInput to_tnc;
  std::uint64_t bytes_in = 0;
  bool cts_dropped = false;
  std::uint64_t bytes_after_drop = 0;
};

Bridge::Bridge(Simulator& simulator, BridgeOptions options)
    : simulator_(simulator),
      options_(std::move(options)),
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_fd_ < 0) throw std::runtime_error("eventfd failed");
}

// The notify callbacks write to wake_fd_, so they go first and the descriptor last; the ptys go
// while the directory lock is still held.
Bridge::~Bridge() {
  for (auto& tnc : tncs_) tnc->port->set_output_notify(nullptr);
  tncs_.clear();
  pty_dir_lock_.reset();
  close(wake_fd_);
}

base::Status Bridge::open() {
  auto locked = PtyDirLock::take(options_.pty_dir);
  if (!locked) return base::fail(locked.error());
  pty_dir_lock_ = std::move(*locked);
  for (int i = 0; i < simulator_.tnc_count(); ++i) {
    auto tnc = std::make_unique<Tnc>();
    tnc->index = i;
    tnc->port = &simulator_.port(i);
    // No modem lines on a pty: the program's DTR and RTS count as on.
    tnc->port->set_dtr(true);
    tnc->port->set_rts(true);
    auto created = PtyEndpoint::create(options_.pty_dir + "/tnc" + std::to_string(i + 1));
    if (!created) return base::fail(created.error());
    tnc->pty = std::move(*created);
    if (options_.rfc2217_base_port != 0) {
      tnc->listen_port = options_.rfc2217_base_port + i;
      tnc->listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      const int one = 1;
      setsockopt(tnc->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(tnc->listen_port));
      if (tnc->listen_port > 65535 ||
          bind(tnc->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          listen(tnc->listener, 4) != 0) {
        return base::fail("RFC 2217 port " + std::to_string(tnc->listen_port) + ": " +
                          (tnc->listen_port > 65535 ? "out of range" : std::strerror(errno)));
      }
    }
    const int wake = wake_fd_;
    tnc->port->set_output_notify([wake] {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = write(wake, &one, sizeof one);
    });
    tncs_.push_back(std::move(tnc));
  }
  return {};
}

std::vector<std::string> Bridge::describe() const {
  std::vector<std::string> lines;
  for (const auto& tnc : tncs_) {
    std::string line = "TNC " + std::to_string(tnc->index + 1) + ": " + tnc->pty->link_path() +
                       " (" + tnc->pty->slave_path() + ")";
    if (tnc->listener >= 0) {
      line += ", rfc2217://127.0.0.1:" + std::to_string(tnc->listen_port);
    }
    lines.push_back(line);
  }
  return lines;
}

void Bridge::run(int stop_fd) {
  int wait_ms = poll_ms;
  while (true) {
    std::vector<pollfd> entries{{stop_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    bool pending = false;  // bytes waiting on their way: their next step comes soon
    for (const auto& tnc : tncs_) {
      pending = pending || tnc->to_tnc.size() > 0 || !tnc->pty_out.empty();
      for (const auto& client : tnc->clients) pending = pending || !client->out.empty();
      tnc->pty_active = tnc->pty->slave_open();
      if (!tnc->pty_active) tnc->pty_out.clear();  // nobody there to read it
      if (tnc->pty_active) {
        const bool room = tnc->to_tnc.size() < pty_input_limit;
        const short events =
            static_cast<short>((room ? POLLIN : 0) | (tnc->pty_out.empty() ? 0 : POLLOUT));
        entries.push_back({tnc->pty->master_fd(), events, 0});
      }
      if (tnc->listener >= 0) entries.push_back({tnc->listener, POLLIN, 0});
      const bool room = tnc->to_tnc.size() < client_input_limit;
      for (const auto& client : tnc->clients) {
        const short events =
            static_cast<short>((room ? POLLIN : 0) | (client->out.empty() ? 0 : POLLOUT));
        entries.push_back({client->fd, events, 0});
      }
    }
    if (pending) wait_ms = poll_ms;
    const int ready = poll(entries.data(), entries.size(), wait_ms);
    if (ready < 0 && errno != EINTR) return;
    if (entries[0].revents != 0) return;
    // Something moved: look again soon, as the next step (CTS, a reply) comes quickly.
    wait_ms = ready > 0 || pending ? poll_ms : std::min(wait_ms * 2, idle_poll_ms);
    if (entries[1].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = read(wake_fd_, &count, sizeof count);
    }
    for (auto& tnc : tncs_) serve_tnc(*tnc);
  }
}

void Bridge::serve_tnc(Tnc& tnc) {
  std::uint8_t buffer[4096];
  // A program may have opened the pty while the loop waited: what the TNC says
  // from now on is for it, so the look taken before the wait is not enough.
  tnc.pty_active = tnc.pty->slave_open();
  // From the pty.
  if (tnc.pty_active) {
    if (options_.pacing) {
      const auto baud = pc::tty::output_baud(tnc.pty->master_fd());
      if (baud && *baud != tnc.pty_baud) {
        tnc.pty_baud = *baud;
        tnc.port->set_baud(*baud);
      }
    }
    if (tnc.to_tnc.size() < pty_input_limit) {
      const ssize_t n = read(tnc.pty->master_fd(), buffer,
                             std::min(sizeof buffer, pty_input_limit - tnc.to_tnc.size()));
      if (n > 0) {
        tnc.to_tnc.push({buffer, static_cast<std::size_t>(n)}, simulator_.now_us());
        note_input(tnc, static_cast<std::size_t>(n));
      }
    }
  }
  // New RFC 2217 connections.
  if (tnc.listener >= 0) {
    const int fd = accept4(tnc.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto client = std::make_unique<Client>(fd, *tnc.port, options_.pacing);
      client->out = client->session.greeting();
      tnc.clients.push_back(std::move(client));
    }
  }
  // From the RFC 2217 clients.
  for (auto it = tnc.clients.begin(); it != tnc.clients.end();) {
    Client& client = **it;
    bool gone = false;
    // What the TNC has taken since is made room for first.
    tnc.to_tnc.feed(*tnc.port);
    if (tnc.to_tnc.size() < client_input_limit) {
      const ssize_t n = recv(client.fd, buffer,
                             std::min(sizeof buffer, client_input_limit - tnc.to_tnc.size()), 0);
      if (n > 0) {
        Bytes data;
        client.session.receive({buffer, static_cast<std::size_t>(n)}, data, client.out);
        tnc.to_tnc.push(data, simulator_.now_us());
        note_input(tnc, data.size());
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        gone = true;
      }
    }
    if (gone) {
      it = tnc.clients.erase(it);
      if (tnc.clients.empty()) {
        // Back to what a pty program gets: lines on, no break.
        tnc.port->set_dtr(true);
        tnc.port->set_rts(true);
        tnc.port->set_break(false);
      }
      continue;
    }
    ++it;
  }
  tnc.to_tnc.feed(*tnc.port);
  move_output(tnc);
  const bool cts = tnc.port->cts();
  for (auto it = tnc.clients.begin(); it != tnc.clients.end();) {
    (*it)->session.report_modem_state(cts, (*it)->out);
    if (!flush((*it)->fd, (*it)->out, true)) {
      it = tnc.clients.erase(it);
      continue;
    }
    ++it;
  }
  if (tnc.pty_active && !flush(tnc.pty->master_fd(), tnc.pty_out, false)) tnc.pty_out.clear();
}

// Counts what still arrives after CTS falls. With a limit of 100, reads of 90 and 30 bytes trip it
// at 120, and the 20 beyond the limit already count as late; a limit of 0 turns this off.
void Bridge::note_input(Tnc& tnc, std::size_t count) {
  if (options_.cts_drop_after == 0) return;
  tnc.bytes_in += count;
  if (tnc.cts_dropped) {
    tnc.bytes_after_drop += count;
  } else if (tnc.bytes_in >= options_.cts_drop_after) {
    tnc.cts_dropped = true;
    tnc.bytes_after_drop = tnc.bytes_in - options_.cts_drop_after;
    simulator_.set_cts_held_low(tnc.index, true);
  }
}

std::vector<std::string> Bridge::cts_drop_report() const {
  std::vector<std::string> lines;
  for (const auto& tnc : tncs_) {
    if (!tnc->cts_dropped) continue;
    lines.push_back("TNC " + std::to_string(tnc->index + 1) + ": CTS dropped after " +
                    std::to_string(options_.cts_drop_after) + " bytes; " +
                    std::to_string(tnc->bytes_after_drop) + " bytes came after it");
  }
  return lines;
}

void Bridge::move_output(Tnc& tnc) {
  std::uint8_t buffer[4096];
  // Bounded, so an unpaced stream nobody reads cannot starve the other TNCs.
  for (std::size_t moved = 0; moved < backlog_limit;) {
    // Looked at again as each piece is taken, so a program that has just
    // opened the pty is given the piece rather than it being thrown away.
    if (!tnc.pty_active) tnc.pty_active = tnc.pty->slave_open();
    if (tnc.pty_active && tnc.pty_out.size() >= backlog_limit) return;
    for (const auto& client : tnc.clients) {
      if (client->out.size() >= backlog_limit || client->session.output_suspended()) return;
    }
    const std::size_t n = tnc.port->read(buffer);
    if (n == 0) return;
    moved += n;
    const std::span<const std::uint8_t> bytes(buffer, n);
    if (tnc.pty_active) tnc.pty_out.insert(tnc.pty_out.end(), bytes.begin(), bytes.end());
    for (const auto& client : tnc.clients) client->session.encode_output(bytes, client->out);
  }
}

}  // namespace tncsim
