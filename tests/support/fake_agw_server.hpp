#pragma once
// An AX.25 stack's AGW interface, faked in-process on loopback: it records the
// frames a client sends and answers them as a stack would (registrations
// taken, connects confirmed, outstanding frames counted), can send the
// client frames of its own, can hold data frames back and can drop the client. One client at a
// time.

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tncsim/agw/agw_frame.hpp"

namespace testing_support {

class FakeAgwServer {
 public:
  // port 0: any free one.
  explicit FakeAgwServer(int port = 0) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      close(listener_);
      throw std::runtime_error("fake AGW server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~FakeAgwServer() {
    stop_ = true;
    wake();
    thread_.join();
    if (client_ >= 0) close(client_);
    close(listener_);
    close(wake_);
  }
  FakeAgwServer(const FakeAgwServer&) = delete;
  FakeAgwServer& operator=(const FakeAgwServer&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  std::atomic<bool> accept_registrations{true};
  std::atomic<bool> confirm_connects{true};  // else a connect fails as after its retries
  // While held, data frames stay "outstanding" (none is sent on), as on a
  // link whose other end does not answer; else the stack has sent them all.
  void hold_frames(bool hold) {
    std::lock_guard lock(mutex_);
    held_ = 0;
    holding_ = hold;
  }

  std::vector<tncsim::agw::Frame> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  int connections() {
    std::lock_guard lock(mutex_);
    return connections_;
  }
  // The frames of one kind so far.
  std::vector<tncsim::agw::Frame> frames_of(char kind) {
    std::vector<tncsim::agw::Frame> got;
    for (auto& frame : frames()) {
      if (frame.kind == kind) got.push_back(std::move(frame));
    }
    return got;
  }
  // The data of every data frame so far, in order.
  std::string data_sent() {
    std::string text;
    for (const auto& frame : frames_of(tncsim::agw::kind::data)) {
      text.append(frame.data.begin(), frame.data.end());
    }
    return text;
  }
  // Waits (at most 10 s) until done() holds.
  bool wait_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  bool wait_for_kind(char kind, std::size_t count = 1) {
    return wait_until([&] { return frames_of(kind).size() >= count; });
  }

  void send(char kind, const std::string& from, const std::string& to, std::string data = {}) {
    tncsim::agw::Frame frame;
    frame.kind = kind;
    frame.pid = kind == tncsim::agw::kind::data ? tncsim::agw::pid_no_layer3 : 0;
    frame.call_from = from;
    frame.call_to = to;
    frame.data.assign(data.begin(), data.end());
    {
      std::lock_guard lock(mutex_);
      tncsim::agw::Encode(frame, out_);
    }
    wake();
  }
  void drop_client() {
    drop_ = true;
    wake();
    wait_until([&] { return !drop_; });
  }

 private:
  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
  }
  void answer(const tncsim::agw::Frame& frame) {
    namespace kind = tncsim::agw::kind;
    tncsim::agw::Frame reply;
    reply.kind = frame.kind;
    switch (frame.kind) {
      case kind::register_call:
        reply.call_from = frame.call_from;
        reply.data = {static_cast<std::uint8_t>(accept_registrations ? 1 : 0)};
        break;
      case kind::connect: {
        // From the other station to ours, as a stack reports a link.
        reply.call_from = frame.call_to;
        reply.call_to = frame.call_from;
        const std::string text =
            (confirm_connects ? "*** CONNECTED With Station " : "*** DISCONNECTED RETRYOUT With ") +
            frame.call_to + "\r";
        if (!confirm_connects) reply.kind = kind::disconnect;
        reply.data.assign(text.begin(), text.end());
        break;
      }
      case kind::disconnect:
        reply.call_from = frame.call_to;
        reply.call_to = frame.call_from;
        break;
      case kind::outstanding_on_link: {
        reply.call_from = frame.call_from;
        reply.call_to = frame.call_to;
        const std::uint32_t count = holding_ ? held_ : 0;
        for (int i = 0; i < 4; ++i)
          reply.data.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
        break;
      }
      default:
        return;
    }
    tncsim::agw::Encode(reply, out_);
  }
  void run() {
    tncsim::agw::Parser parser;
    while (!stop_) {
      pollfd entries[3] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}, {client_, POLLIN, 0}};
      poll(entries, client_ >= 0 ? 3 : 2, 100);
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = read(wake_, &count, sizeof count);
      std::lock_guard lock(mutex_);
      if (drop_) {
        if (client_ >= 0) close(client_);
        client_ = -1;
        out_.clear();
        drop_ = false;
      }
      if (const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) {
        if (client_ >= 0) close(client_);
        client_ = fd;
        parser = {};
        out_.clear();
        ++connections_;
      }
      if (client_ < 0) continue;
      if (entries[2].revents != 0) {
        std::uint8_t buffer[4096];
        const ssize_t n = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
          close(client_);
          client_ = -1;
          continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
          if (auto frame = parser.push(buffer[i])) {
            if (frame->kind == tncsim::agw::kind::data && holding_) ++held_;
            answer(*frame);
            frames_.push_back(std::move(*frame));
          }
        }
      }
      if (!out_.empty()) {
        // A blocking socket: the whole buffer goes.
        [[maybe_unused]] const auto sent = ::send(client_, out_.data(), out_.size(), MSG_NOSIGNAL);
        out_.clear();
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
  int wake_ = -1;
  int client_ = -1;  // touched by the server's thread only
  std::atomic<bool> stop_{false};
  std::atomic<bool> drop_{false};
  std::mutex mutex_;
  std::vector<tncsim::agw::Frame> frames_;
  std::vector<std::uint8_t> out_;
  int connections_ = 0;
  bool holding_ = false;
  std::uint32_t held_ = 0;
  std::thread thread_;
};

}  // namespace testing_support
