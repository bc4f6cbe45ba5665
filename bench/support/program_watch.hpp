#pragma once
// For benchmarks that run whole programs: a shell command's output, a process's
// CPU time, and a private tmux server whose 80 x 25 sessions are driven by keys
// and read back as text.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace bench_support {

inline std::string Shell(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// CPU seconds (user and system) of a process, from /proc; negative when it is gone.
inline double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  unsigned long utime = 0, stime = 0;
  // After the name: state, then eleven fields before utime and stime.
  if (std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                  &utime, &stime) != 2) {
    return -1;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Killed with everything in it at the end.
class Tmux {
 public:
  explicit Tmux(const std::filesystem::path& dir)
      : tmux_("TERM=xterm-256color tmux -S " + (dir / "socket").string() + " -f /dev/null ") {}
  ~Tmux() { std::system((tmux_ + "kill-server 2>/dev/null").c_str()); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  void Start(const std::string& session, const std::string& command) {
    std::system(
        (tmux_ + "new-session -d -x 80 -y 25 -s " + session + " '" + command + "'").c_str());
  }
  std::string Screen(const std::string& session) {
    return Shell(tmux_ + "capture-pane -p -t " + session);
  }
  void Send(const std::string& session, const std::string& keys) {
    std::system((tmux_ + "send-keys -t " + session + " " + keys).c_str());
  }
  // The process the session runs; 0 when there is none.
  pid_t PanePid(const std::string& session) {
    return static_cast<pid_t>(
        std::atol(Shell(tmux_ + "list-panes -t " + session + " -F '#{pane_pid}'").c_str()));
  }
  // Polls every 20 ms; false after the time.
  bool WaitFor(const std::string& session, const std::string& part,
               std::chrono::seconds time = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      if (Screen(session).find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string tmux_;
};

}  // namespace bench_support
