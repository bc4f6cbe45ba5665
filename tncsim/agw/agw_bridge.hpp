#pragma once
// Carries the links of tncsim's TNCs over a real AX.25 stack through its AGW
// network interface: one TCP connection serves every TNC, each registered
// under its MYCALL. A TNC's CONNECT becomes a connect request, its packets
// data frames (at most PACLEN bytes each), and what the stack reports comes
// back as the TNC's usual lines. The stack's count of frames still waiting
// on a link keeps the TNC's input closed (CTS low) while it reaches the
// window, so a fast computer cannot pile data up in the stack.
//
// A stack that is not there, refuses or goes away is reported on the TNC's
// side; the connection is tried again on the next MYCALL or CONNECT.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tncsim/agw/agw_frame.hpp"

namespace tncsim {

class Simulator;
class LinkPort;

struct AgwOptions {
  std::string address{};  // host:port of the stack's AGW interface
  int radio_port = 0;     // the stack's radio channel, from 0
  std::uint32_t window_frames = 8;
  int connect_timeout_ms = 2000;
};

class AgwBridge {
 public:
  AgwBridge(Simulator& simulator, AgwOptions options);
  ~AgwBridge();
  AgwBridge(const AgwBridge&) = delete;
  AgwBridge& operator=(const AgwBridge&) = delete;

  // Tries the stack once; one line for the operator either way.
  std::string open();
  void start();  // the bridge's own thread
  void stop();
  // One pass: waits at most timeout_ms for the stack, then serves every TNC.
  void serve(int timeout_ms);

 private:
  struct Tnc;
  [[nodiscard]] bool ensure_connected();
  void lose_connection(const std::string& note);
  void send(char kind, const std::string& from, const std::string& to,
            std::span<const std::uint8_t> data = {});
  void handle(const agw::Frame& frame);
  void serve_tnc(Tnc& tnc, std::uint64_t now_us);
  void read_stack();
  void flush();
  std::string where() const { return "the AX.25 stack at " + options_.address; }

  Simulator& simulator_;
  AgwOptions options_;
  std::vector<std::unique_ptr<Tnc>> tncs_;
  int fd_ = -1;
  int stop_fd_ = -1;
  std::string last_error_;
  agw::Parser parser_;
  std::vector<std::uint8_t> out_;
  std::thread thread_;
};

}  // namespace tncsim
