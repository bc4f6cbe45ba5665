#pragma once
// A TNC's pty: the simulator holds the master; programs open the slave through
// a stable symbolic link (DIR/tnc1 ...). The slave is set raw once, and the
// setting stays while the master is open, so nothing is echoed or cooked
// before a program has set the line itself.

#include <memory>
#include <string>

#include "base/result.hpp"

namespace tncsim {

class PtyEndpoint {
 public:
  // Creates the pty and the link link_path -> slave (replacing a stale link).
  static base::Result<std::unique_ptr<PtyEndpoint>> create(const std::string& link_path);
  ~PtyEndpoint();
  PtyEndpoint(const PtyEndpoint&) = delete;
  PtyEndpoint& operator=(const PtyEndpoint&) = delete;

  int master_fd() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }
  const std::string& link_path() const { return link_path_; }
  // True while some program has the slave open (else the master reads hang-up).
  [[nodiscard]] bool slave_open() const;

 private:
  PtyEndpoint(int master, std::string slave_path, std::string link_path);
  int master_;
  std::string slave_path_;
  std::string link_path_;
};

}  // namespace tncsim
