#pragma once
// Fixtures for the line tests: a handler that records what a line's reader thread
// delivered (any serial line's, tncsim's too), and a one-connection TCP server on loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pc/serial/serial_line.hpp"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;
// How long a line test waits for what it needs: generous, as a busy machine
// (two cores shared with a build) may keep a reader or a program off the CPU.
inline constexpr auto wait_limit = std::chrono::seconds(20);

inline Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

class RecordingHandler final : public pc::LineHandler {
 public:
  void on_receive(std::uint8_t byte) override {
    std::lock_guard lock(mutex_);
    received_.push_back(byte);
    if (on_byte) on_byte(byte);
    changed_.notify_all();
  }
  void on_modem_status_change(std::uint8_t status) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
    changed_.notify_all();
  }
  void on_line_lost(const std::string& reason) override {
    std::lock_guard lock(mutex_);
    lost_reasons_.push_back(reason);
    changed_.notify_all();
  }

  // What arrived so far, as text.
  std::string received_text() const {
    std::lock_guard lock(mutex_);
    return std::string(received_.begin(), received_.end());
  }

  // Waits (bounded) until at least count bytes arrived; returns what arrived.
  Bytes wait_bytes(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait_limit, [&] { return received_.size() >= count; });
    return received_;
  }
  std::vector<std::uint8_t> wait_statuses(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait_limit, [&] { return statuses_.size() >= count; });
    return statuses_;
  }
  std::vector<std::string> wait_lost() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait_limit, [&] { return !lost_reasons_.empty(); });
    return lost_reasons_;
  }
  // Waits (real time, bounded) until the received text ends with text; between
  // looks, tick moves the test's clock on.
  bool wait_for_end(const std::string& text, const std::function<void()>& tick) {
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    std::unique_lock lock(mutex_);
    while (!std::string_view(reinterpret_cast<const char*>(received_.data()), received_.size())
                .ends_with(text)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lock.unlock();
      tick();
      lock.lock();
      changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
  }

  std::function<void(std::uint8_t)> on_byte;  // runs inside on_receive

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Bytes received_;
  std::vector<std::uint8_t> statuses_;
  std::vector<std::string> lost_reasons_;
};

// Listens on 127.0.0.1 at a free port; accept() takes the one client.
class LoopbackServer {
 public:
  // receive_buffer_bytes: SO_RCVBUF of the accepted connection (0: the system's).
  explicit LoopbackServer(int receive_buffer_bytes = 0) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer_bytes > 0) {
      setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer_bytes,
                 sizeof receive_buffer_bytes);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackServer() {
    close_client();
    close(listener_);
  }
  int port() const { return port_; }
  std::string host_port() const { return "127.0.0.1:" + std::to_string(port_); }

  bool accept_client() {
    pollfd entry{listener_, POLLIN, 0};
    if (poll(&entry, 1, 5000) != 1) return false;
    client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  // What the kernel holds for the connection at most (SO_RCVBUF as it reports it).
  int receive_buffer() const {
    int bytes = 0;
    socklen_t length = sizeof bytes;
    getsockopt(client_, SOL_SOCKET, SO_RCVBUF, &bytes, &length);
    return bytes;
  }
  int client_fd() const { return client_; }
  void send_bytes(const Bytes& bytes) {
    [[maybe_unused]] const auto sent = send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Reads until done(all read so far) says enough, or the time limit; returns all read.
  Bytes read_until(const std::function<bool(const Bytes&)>& done) {
    const auto limit = std::chrono::steady_clock::now() + wait_limit;
    while (!done(input_) && std::chrono::steady_clock::now() < limit) {
      pollfd entry{client_, POLLIN, 0};
      if (poll(&entry, 1, 50) != 1) continue;
      std::uint8_t buffer[1024];
      const ssize_t got = recv(client_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      input_.insert(input_.end(), buffer, buffer + got);
    }
    return input_;
  }
  // What arrives within a short while (for checking that something was not sent).
  Bytes read_for(std::chrono::milliseconds duration) {
    const auto limit = std::chrono::steady_clock::now() + duration;
    return read_until([limit](const Bytes&) { return std::chrono::steady_clock::now() >= limit; });
  }
  Bytes read_at_least(std::size_t count) {
    return read_until([count](const Bytes& b) { return b.size() >= count; });
  }
  void clear_input() { input_.clear(); }
  void close_client() {
    if (client_ >= 0) close(client_);
    client_ = -1;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
  Bytes input_;
};

// True when needle occurs in haystack.
inline bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

}  // namespace testing_support
