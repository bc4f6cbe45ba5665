#include "tncsim/program_options.hpp"

#include <CLI/CLI.hpp>
#include <iostream>

namespace tncsim {

namespace {
constexpr const char* how_to_use =
    "\nEach TNC is a pty, reached through a stable link in the pty directory (tnc1,\n"
    "tnc2, ...), and an RFC 2217 serial port on 127.0.0.1 (TNC n on BASE+n-1).\n"
    "A pty has no modem lines: CTS counts as always on, and RTS held low by kestra\n"
    "holds the TNC back once the pty's buffers are full. Over RFC 2217 the TNC\n"
    "follows DTR, RTS and break and reports CTS.\n"
    "\nExamples, with the defaults:\n"
    "  kestra --com3 /tmp/tncsim/tnc1\n"
    "  skyvane --com1 rfc2217://127.0.0.1:7001\n"
    "  picocom /tmp/tncsim/tnc1\n"
    "A TNC answers Ctrl-C and Return with \"cmd:\".\n";
}  // namespace

ParseResult parse_program_options(int argc, char** argv) {
  ProgramOptions options;
  CLI::App app{"tncsim: simulated packet-radio TNCs on ptys and RFC 2217 ports"};
  app.footer(how_to_use);
  app.add_option("--tncs", options.simulator.tnc_count, "Number of TNCs")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  app.add_option("--air-rate", options.simulator.air_bytes_per_second,
                 "Bytes per second on the air between the TNCs (0: unlimited)")
      ->capture_default_str();
  app.add_option("--loss-rate", options.simulator.loss_rate, "Share of bytes lost on the air (0-1)")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  app.add_option("--corruption-rate", options.simulator.corruption_rate,
                 "Share of bytes corrupted on the air (0-1)")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  app.add_option("--cts-low", options.cts_held_low,
                 "TNC n holds CTS low, as a full TNC would (repeatable; seen over RFC 2217)")
      ->check(CLI::Range(1, 16));
  app.add_option("--cts-drop-after", options.bridge.cts_drop_after,
                 "Each TNC drops CTS for good after taking this many bytes, and says at the "
                 "end how many came after (0: never)")
      ->capture_default_str();
  app.add_option("--seed", options.simulator.seed, "Seed of the loss and corruption draws")
      ->capture_default_str();
  app.add_option("--wefax", options.wefax_file,
                 "Picture sent as the WEFAX stream: a PNG or a 16384-byte picture file "
                 "(default: a test chart)");
  auto* audio =
      app.add_option("--wefax-audio", options.wefax_audio,
                     "The WEFAX stream decoded from a receiver's audio: a WAV file (played "
                     "from its start at each entry into WEFAX mode) or alsa:DEVICE")
          ->excludes("--wefax");
  app.add_flag("--wefax-dither", options.wefax_dither,
               "Grey as ordered dithering instead of a threshold (photographs, satellite pictures)")
      ->needs(audio);
  double ppm = 0;
  auto* ppm_option = app.add_option("--ppm", ppm,
                                    "The audio's sample-clock error in parts per million, instead "
                                    "of the one measured on the phasing lines")
                         ->check(CLI::Range(-5000.0, 5000.0))
                         ->needs(audio);
  app.add_option("--pty-dir", options.bridge.pty_dir, "Directory of the pty links")
      ->capture_default_str();
  app.add_option("--rfc2217-port", options.bridge.rfc2217_base_port,
                 "First RFC 2217 port, TNC n on BASE+n-1 (0: no RFC 2217 ports)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  bool no_pacing = false;
  app.add_flag("--no-pacing", no_pacing,
               "Send to the programs as fast as they read, whatever baud rate they set, and "
               "decode a --wefax-audio file as fast as they take the lines");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return {std::nullopt, app.exit(error)};
  }
  options.bridge.pacing = !no_pacing;
  if (ppm_option->count() > 0) options.ppm = ppm;
  for (const int tnc : options.cts_held_low) {
    if (tnc > options.simulator.tnc_count) {
      std::cerr << "--cts-low: there is no TNC " << tnc << "\n";
      return {std::nullopt, 1};
    }
  }
  return {options, 0};
}

}  // namespace tncsim
