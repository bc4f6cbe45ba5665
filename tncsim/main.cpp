// tncsim: the simulator's TNCs as ptys and RFC 2217 ports until SIGINT or SIGTERM.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "pc/clock/clock.hpp"
#include "pc/posix/last_resort.hpp"
#include "tncsim/agw/agw_bridge.hpp"
#include "tncsim/bridge.hpp"
#include "tncsim/engine/simulator.hpp"
#include "tncsim/program_options.hpp"
#include "tncsim/wefax_audio.hpp"
#include "tncsim/wefax_file.hpp"

// Runs the simulator from the parsed command line until a stop signal arrives, and returns the
// exit code. The simulator comes first, because the pty and RFC 2217 bridge, the optional AGW
// bridge and the audio feed are all built on it. Control then stays in bridge.run until stop_fd
// reports a signal. Shutdown goes the other way: the AGW bridge and the audio thread end before
// the simulator they work with is stopped.
int main(int argc, char** argv) {
  pc::install_last_resort("tncsim");
  const auto parsed = tncsim::parse_program_options(argc, argv);
  if (!parsed.options) return parsed.exit_code;
  const tncsim::ProgramOptions& options = *parsed.options;

  tncsim::SimulatorOptions simulator_options = options.simulator;
  if (!options.wefax_file.empty()) {
    auto loaded = tncsim::load_wefax_file(options.wefax_file);
    if (!loaded || loaded->empty()) {
      std::cerr << "tncsim: " << (loaded ? options.wefax_file + ": no picture" : loaded.error())
                << "\n";
      return 1;
    }
    simulator_options.wefax_lines = std::move(*loaded);
  }
  simulator_options.wefax_live = !options.wefax_audio.empty();
  // The automatic station has no screen of its own: what it would show goes here.
  simulator_options.station.report = [](const std::string& line) {
    std::cout << line << std::endl;
  };

  // Before any thread starts, so only signalfd sees these.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // A new thread inherits this mask. A thread with one of these signals unblocked could receive it
  // with the default action, which ends the process without the shutdown below.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A write to a connection whose client has gone then fails with EPIPE instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  const int stop_fd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (stop_fd < 0) {
    std::perror("tncsim: signalfd");
    return 1;
  }

  pc::RealClock clock;
  tncsim::Simulator simulator(clock, simulator_options);
  // The option counts TNCs from 1 and the simulator from 0, so --cts-low 3 sets index 2; the
  // parser has already rejected numbers above the TNC count.
  for (const int tnc : options.cts_held_low) simulator.set_cts_held_low(tnc - 1, true);
  tncsim::Bridge bridge(simulator, options.bridge);
  if (const auto opened = bridge.open(); !opened) {
    std::cerr << "tncsim: " << opened.error() << "\n";
    return 1;
  }
  std::unique_ptr<tncsim::AgwBridge> agw;
  if (!options.agw.address.empty()) {
    agw = std::make_unique<tncsim::AgwBridge>(simulator, options.agw);
    std::cout << agw->open() << "\n";
  }
  simulator.start();
  // Built even without an audio source; Start is then not called, and Stop below finds no thread
  // to join.
  tncsim::WefaxAudioFeed wefax_audio(
      simulator, {options.wefax_audio, options.bridge.pacing, options.wefax_dither, options.ppm,
                  options.wefax_lines_per_minute, options.wefax_ioc});
  if (!options.wefax_audio.empty()) {
    if (const auto started = wefax_audio.Start(); !started) {
      std::cerr << "tncsim: " << started.error() << "\n";
      return 1;
    }
  }
  if (agw) agw->start();
  for (const auto& line : bridge.describe()) std::cout << line << "\n";
  std::cout << "Ready; Ctrl-C ends." << std::endl;
  bridge.run(stop_fd);
  agw.reset();
  wefax_audio.Stop();
  simulator.stop();
  for (const auto& line : bridge.cts_drop_report()) std::cout << line << "\n";
  std::cout << std::flush;
  close(stop_fd);
  return 0;
}
