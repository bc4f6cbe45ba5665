// Wall time of one picture transfer between two kestra programs over tncsim at a
// 9600-baud air rate (1200 bytes a second), set against the limit: the air time
// of every byte the protocol puts on the air plus the pauses it prescribes on
// the critical path; and the CPU time each station spends on it.
//
// Runs the real programs in a private tmux server: tncsim with its ptys, and a
// kestra on each, the first sending to the second with Alt-F1.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr double AirBytesPerSecond = 1200;
constexpr double TickSeconds = 65536.0 / 1193180.0;

std::string Shell(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// CPU seconds (user and system) of a process, from /proc.
double CpuSeconds(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::string rest = text.substr(close + 2);
  long utime = 0, stime = 0;
  int field = 3;
  std::size_t at = 0;
  while (field < 14 && at != std::string::npos) {
    at = rest.find(' ', at) + 1;
    ++field;
  }
  std::sscanf(rest.c_str() + at, "%ld %ld", &utime, &stime);
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class Tmux {
 public:
  explicit Tmux(const fs::path& dir)
      : tmux_("TERM=xterm-256color tmux -S " + (dir / "socket").string() + " -f /dev/null ") {}
  ~Tmux() { std::system((tmux_ + "kill-server 2>/dev/null").c_str()); }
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
  std::string Pid(const std::string& session) {
    std::string pid = Shell(tmux_ + "list-panes -t " + session + " -F '#{pane_pid}'");
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return pid;
  }
  // Polls every 20 ms; false after the timeout.
  bool WaitFor(const std::string& session, const std::string& part, double timeout_s) {
    const auto end = SteadyClock::now() + std::chrono::duration<double>(timeout_s);
    while (SteadyClock::now() < end) {
      if (Screen(session).find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::string tmux_;
};

int Fail(const char* what) {
  std::fprintf(stderr, "transfer bench: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  const fs::path bin = STATION_BINARY_DIR;
  const fs::path kestra = bin / "kestra" / "app" / "kestra";
  const fs::path tncsim = bin / "tncsim" / "tncsim";
  if (!fs::exists(kestra) || !fs::exists(tncsim)) return Fail("kestra or tncsim is not built");
  char pattern[] = "/tmp/kestra_transfer_bench_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return Fail("no temporary directory");
  const fs::path dir = pattern;
  int status = 0;
  {
    Tmux tmux(dir);
    const fs::path ptys = dir / "ptys";
    tmux.Start("sim", tncsim.string() + " --pty-dir " + ptys.string() +
                          " --rfc2217-port 0 --no-pacing --air-rate 1200");
    for (int i = 0; i < 200 && !fs::exists(ptys / "tnc2"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const char* station : {"a", "b"}) {
      fs::create_directory(dir / station);
      tmux.Start(station, "cd " + (dir / station).string() + " && exec " + kestra.string() +
                              " --display tty --com3 " +
                              (ptys / (station[0] == 'a' ? "tnc1" : "tnc2")).string());
      if (!tmux.WaitFor(station, "Alt-Q ends", 10)) return Fail("kestra did not start");
    }
    std::string pix(16384, '\0');
    for (int i = 0; i < 8000; ++i) pix[i] = pix[i + 0x2000] = static_cast<char>(i * 31 + i / 80);
    std::ofstream(dir / "a" / "SAT.PIC", std::ios::binary) << pix;

    tmux.Send("a", "CONNECT Space N0CALL-2 Enter");
    if (!tmux.WaitFor("b", "CONNECTED to", 10)) return Fail("no connection");
    tmux.Send("a", "M-F1");
    tmux.WaitFor("a", "Mask :", 10);
    tmux.Send("a", "SAT.PIC Enter");
    tmux.WaitFor("a", "Highlight Filename", 10);
    tmux.Send("a", "Enter");
    tmux.WaitFor("a", "Send fild as :", 10);

    const std::string pid_a = tmux.Pid("a");
    const std::string pid_b = tmux.Pid("b");
    const double cpu_a0 = CpuSeconds(pid_a);
    const double cpu_b0 = CpuSeconds(pid_b);
    const auto start = SteadyClock::now();
    tmux.Send("a", "Enter");
    if (!tmux.WaitFor("b", "bytes received to SAT.PIC", 120))
      return Fail("the picture never arrived");
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    const double cpu_a = CpuSeconds(pid_a) - cpu_a0;
    const double cpu_b = CpuSeconds(pid_b) - cpu_b0;

    // On the air: the request, the acceptance, 134 framed blocks, the closing lines.
    const double air_bytes = 30 + 23 + (16002 + 134 * 8) + (7 + 29 + 1) + (23 + 1);
    // Pauses on the critical path: the sender's switch to transparent mode (5 + 5
    // ticks), the receiver's 50 ms after the last block, its way back to converse
    // mode (40 + 5, 5, 5, 91, 18 ticks) and its 20 ticks before the closing lines,
    // and the TNC's one second of quiet after the escape's third Ctrl-C. A wait of
    // n ticks ends at the n-th tick boundary, so it lasts n - 1/2 ticks on average;
    // there are nine such waits.
    const double pauses = (10 + 164 + 20 - 9 * 0.5) * TickSeconds + 0.05 + 1.0;
    const double limit = air_bytes / AirBytesPerSecond + pauses;
    const bool same = std::ifstream(dir / "b" / "SAT.PIC", std::ios::binary).good();
    std::printf("picture transfer at a 9600-baud air rate\n");
    std::printf("  wall time          %7.2f s\n", wall);
    std::printf("  limit              %7.2f s  (air %.2f s for %.0f bytes, pauses %.2f s)\n", limit,
                air_bytes / AirBytesPerSecond, air_bytes, pauses);
    std::printf("  over the limit     %7.2f %%  (goal: within 2 %%)\n", (wall / limit - 1) * 100);
    std::printf("  CPU sender         %7.2f s  (%.1f %% of the wall time)\n", cpu_a,
                cpu_a / wall * 100);
    std::printf("  CPU receiver       %7.2f s  (%.1f %% of the wall time)\n", cpu_b,
                cpu_b / wall * 100);
    std::printf("  stored file        %s\n", same ? "present" : "missing");
    if (!same) status = 1;
  }
  fs::remove_all(dir);
  return status;
}
