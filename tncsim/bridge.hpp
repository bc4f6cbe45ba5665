#pragma once
// Connects the simulator's TNCs to the outside: each TNC as a pty and as an
// RFC 2217 listener on loopback. One thread polls everything; output is read
// from a TNC only while every reader keeps up, so nothing is dropped between
// the TNC and a program that reads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tncsim {

class Simulator;
class PtyDirLock;

struct BridgeOptions {
  std::string pty_dir = "/tmp/tncsim";
  int rfc2217_base_port = 7001;  // TNC i (from 0) listens on base + i; 0: no listeners
  bool pacing = true;            // the line's baud rate paces what the TNC sends
  // Each TNC drops CTS for good once it has taken this many bytes (0: never), and
  // counts what still comes after, to show how soon a program stops sending.
  std::uint64_t cts_drop_after = 0;
};

class Bridge {
 public:
  Bridge(Simulator& simulator, BridgeOptions options);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Locks the pty directory, then creates the ptys, links and listeners; fails
  // with the text of the first that fails.
  base::Status open();
  // One line a TNC: where to reach it.
  std::vector<std::string> describe() const;
  // Serves until stop_fd becomes readable.
  void run(int stop_fd);
  // One line a TNC whose CTS was dropped: how many bytes came after.
  std::vector<std::string> cts_drop_report() const;

 private:
  struct Tnc;
  struct Client;
  void serve_tnc(Tnc& tnc);
  void move_output(Tnc& tnc);
  // Counts bytes taken from the programs; drops CTS at the set count.
  void note_input(Tnc& tnc, std::size_t count);

  Simulator& simulator_;
  BridgeOptions options_;
  int wake_fd_;
  std::unique_ptr<PtyDirLock> pty_dir_lock_;  // released after the links are gone
  std::vector<std::unique_ptr<Tnc>> tncs_;
};

}  // namespace tncsim
