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

#include "bench/support/program_watch.hpp"
#include "tests/support/program_path.hpp"
#include "tests/support/transfer_picture.hpp"

namespace {

namespace fs = std::filesystem;
using bench_support::CpuSeconds;
using SteadyClock = std::chrono::steady_clock;

constexpr double AirBytesPerSecond = 1200;
constexpr double TickSeconds = 65536.0 / 1193180.0;

int Fail(const char* what) {
  std::fprintf(stderr, "transfer bench: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  const fs::path bin = STATION_BINARY_DIR;
  const fs::path kestra = testing_support::ProgramPath(bin, "kestra");
  const fs::path tncsim = testing_support::ProgramPath(bin, "tncsim");
  if (!fs::exists(kestra) || !fs::exists(tncsim)) return Fail("kestra or tncsim is not built");
  char pattern[] = "/tmp/kestra_transfer_bench_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return Fail("no temporary directory");
  const fs::path dir = pattern;
  int status = 0;
  {
    bench_support::Tmux tmux(dir);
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
      if (!tmux.WaitFor(station, "Alt-Q ends")) return Fail("kestra did not start");
    }
    const std::string pix = testing_support::TransferPicture(31);
    std::ofstream(dir / "a" / "SAT.PIC", std::ios::binary) << pix;

    tmux.Send("a", "CONNECT Space N0CALL-2 Enter");
    if (!tmux.WaitFor("b", "CONNECTED to")) return Fail("no connection");
    tmux.Send("a", "M-F1");
    tmux.WaitFor("a", "Mask :");
    tmux.Send("a", "SAT.PIC Enter");
    tmux.WaitFor("a", "Highlight Filename");
    tmux.Send("a", "Enter");
    tmux.WaitFor("a", "Send fild as :");

    const pid_t pid_a = tmux.PanePid("a");
    const pid_t pid_b = tmux.PanePid("b");
    const double cpu_a0 = CpuSeconds(pid_a);
    const double cpu_b0 = CpuSeconds(pid_b);
    const auto start = SteadyClock::now();
    tmux.Send("a", "Enter");
    if (!tmux.WaitFor("b", "bytes received to SAT.PIC", std::chrono::seconds(120)))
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
    const bool same = testing_support::ReadWholeFile(dir / "b" / "SAT.PIC") == pix;
    std::printf("picture transfer at a 9600-baud air rate\n");
    std::printf("  wall time          %7.2f s\n", wall);
    std::printf("  limit              %7.2f s  (air %.2f s for %.0f bytes, pauses %.2f s)\n", limit,
                air_bytes / AirBytesPerSecond, air_bytes, pauses);
    std::printf("  over the limit     %7.2f %%  (goal: within 2 %%)\n", (wall / limit - 1) * 100);
    std::printf("  CPU sender         %7.2f s  (%.1f %% of the wall time)\n", cpu_a,
                cpu_a / wall * 100);
    std::printf("  CPU receiver       %7.2f s  (%.1f %% of the wall time)\n", cpu_b,
                cpu_b / wall * 100);
    std::printf("  stored file        %s\n", same ? "exact" : "DIFFERS OR MISSING");
    if (!same) status = 1;
  }
  fs::remove_all(dir);
  return status;
}
