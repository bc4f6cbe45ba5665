/*
 * Declares the command line to CLI11 and turns the result into a ProgramOptions, or into an exit
 * code when the program should not go on. Most options are bound directly to fields of the result,
 * which the parse fills in. A few go to local variables first, because they must be inverted, told
 * apart from "not given", or ignored unless another option is present. Checks that need more than
 * one option, and the reading of the station's picture, run after the parse. Help and version
 * requests end with 0, an unusable picture with 1, and a usage error with 2.
 */
#include "tncsim/program_options.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "tncsim/engine/command_parser.hpp"

namespace tncsim {

namespace {
// Shown by --help after the options. The paths and port in the examples are written out, so a
// changed default for the pty directory or the first port has to be changed here as well.
constexpr const char* how_to_use =
    "\nEach TNC is a pty, reached through a stable link in the pty directory (tnc1,\n"
    "tnc2, ...), and an RFC 2217 serial port on 127.0.0.1 (TNC n on BASE+n-1).\n"
    "TNC n has the call N0CALL-n: C N0CALL-2 on TNC 1 connects it to TNC 2.\n"
    "A pty has no modem lines: CTS counts as always on, and RTS held low by kestra\n"
    "holds the TNC back once the pty's buffers are full. Over RFC 2217 the TNC\n"
    "follows DTR, RTS and break and reports CTS.\n"
    "A TNC holds --tnc-buffer bytes each way. Over RFC 2217 it drops CTS while it\n"
    "is full, so a sender's count of what went out follows the air. A pty cannot\n"
    "hold its writer in time (the kernel keeps about 20 KB and says nothing of\n"
    "it), so the TNC takes what a pty program writes at once and sends it on as\n"
    "the air allows.\n"
    "\nExamples, with the defaults:\n"
    "  kestra --com3 /tmp/tncsim/tnc1\n"
    "  skyvane --com1 rfc2217://127.0.0.1:7001   (with tncsim --echo: its WEFAX\n"
    "                                             dialogue waits for the echo)\n"
    "  picocom /tmp/tncsim/tnc1\n"
    "A TNC answers Ctrl-C and Return with \"cmd:\". It starts with command echo off\n"
    "(ECHO ON switches it on, --echo starts with it on); STATIONS lists the built-in\n"
    "stations on the air (none in tncsim: every TNC is for a program; the TNC built\n"
    "into kestra and skyvane has the echo station ECHO, which sends back every line).\n"
    "The pty directory is locked (.lock) while tncsim runs: a second one there fails\n"
    "and leaves the first one's links alone.\n"
    "\nWith --agw, CONNECT, DISCONNECT, converse and transparent mode go over the\n"
    "stack's radio link instead (MYCALL is registered with it; PACLEN sets the\n"
    "packet size, 128 by default):\n"
    "  tncsim --tncs 1 --agw 127.0.0.1:8000\n";
}  // namespace

// The options object is bound by reference to the parser, so it and the local variables below must
// live until app.parse has returned. Their values before the parse are the defaults, and
// capture_default_str copies them into the help text at the moment it is called.
ParseResult parse_program_options(int argc, char** argv) {
  ProgramOptions options;
  // A share from 0 to 1; CLI::Range lets "nan" through, as every comparison with it is false.
  const CLI::Validator share(
      [](std::string& text) -> std::string {
        double value = 0;
        // Written as "not inside the range", so that nan, for which both comparisons are false,
        // ends in the error branch along with 1.5 or -0.1, while 0 and 1 themselves pass.
        if (!CLI::detail::lexical_cast(text, value) || !(value >= 0.0 && value <= 1.0)) {
          return "expected a share from 0 to 1, not " + text;
        }
        // A CLI11 validator accepts a value by returning an empty string; other text becomes the
        // error message.
        return {};
      },
      "0-1");
  // Unsigned parsing would take "-1" as the largest number, and a number too large
  // as some other one: digits only, and within 64 bits.
  const CLI::Validator whole_number(
      [](std::string& text) -> std::string {
        std::uint64_t value = 0;
        // For an unsigned type from_chars takes no minus sign, so "-1" is an error. It stops at
        // the first character that is no digit: "12x" gives 12 with end before the x, which the
        // comparison with the end of the text rejects. 18446744073709551616, one above the limit,
        // sets the out-of-range error.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || text.front() == '+' || error != std::errc{} ||
            end != text.data() + text.size()) {
          return "expected a whole number from 0 to 18446744073709551615, not " + text;
        }
        return {};
      },
      "0-");
  // Named here, so that the usage line says tncsim and not the path it was started by.
  CLI::App app{"tncsim: simulated packet-radio TNCs on ptys and RFC 2217 ports", "tncsim"};
  app.set_version_flag("--version", std::string("tncsim ") + STATION_VERSION);
  app.footer(how_to_use);
  app.add_option("--tncs", options.simulator.tnc_count, "Number of TNCs")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  // The upper limit, 1 shifted left by 20, is 1048576 bytes.
  app.add_option("--tnc-buffer", options.simulator.tnc_buffer,
                 "Bytes a TNC holds each way, as a real TNC's few kilobytes: it drops CTS while "
                 "what its computer sent waits for the air, and the air waits while its "
                 "computer has not read what came")
      ->type_name("BYTES")
      ->check(CLI::Range(smallest_tnc_buffer, std::size_t{1} << 20))
      ->capture_default_str();
  app.add_option("--air-rate", options.simulator.air_bytes_per_second,
                 "Bytes per second on the air between the TNCs (0: unlimited)")
      ->capture_default_str();
  app.add_option("--air-loss-rate", options.simulator.air_loss_rate,
                 "Share of frames lost on the air (0-1); a lost frame is sent again after "
                 "--air-retry-ms, and after --air-retries losses in a row the link breaks")
      ->check(share)
      ->capture_default_str();
  app.add_option("--air-retries", options.simulator.air_retries,
                 "Losses of one frame in a row before the link breaks")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  app.add_option("--air-retry-ms", options.simulator.air_retry_ms,
                 "Wait before a lost frame is sent again, in milliseconds")
      ->check(CLI::Range(0, 600000))
      ->capture_default_str();
  // Both names fill the same field, so scripts using the older one keep working; the corruption
  // option below does the same.
  app.add_option("--serial-loss-rate,--loss-rate", options.simulator.serial_loss_rate,
                 "Share of received bytes lost between the TNC and the computer (0-1); "
                 "--loss-rate is its old name")
      ->check(share)
      ->capture_default_str();
  app.add_option("--serial-corruption-rate,--corruption-rate",
                 options.simulator.serial_corruption_rate,
                 "Share of received bytes corrupted between the TNC and the computer (0-1); "
                 "--corruption-rate is its old name")
      ->check(share)
      ->capture_default_str();
  app.add_flag("--echo", options.simulator.command_echo,
               "TNCs start with command echo on, as a real TNC does (skyvane's WEFAX dialogue "
               "waits for the echo); otherwise ECHO ON switches it on");
  // The range covers the largest TNC count allowed, not the chosen one, because --tncs may come
  // later on the command line. The comparison with the chosen count follows the parse.
  app.add_option("--cts-low", options.cts_held_low,
                 "TNC n holds CTS low, as a full TNC would (repeatable; seen over RFC 2217)")
      ->check(CLI::Range(1, 16));
  app.add_option("--cts-drop-after", options.bridge.cts_drop_after,
                 "Each TNC drops CTS for good after taking this many bytes, and says at the "
                 "end how many came after (0: never)")
      ->capture_default_str();
  app.add_option("--seed", options.simulator.seed, "Seed of the loss and corruption draws")
      ->check(whole_number)
      ->capture_default_str();
  app.add_option("--wefax", options.wefax_file,
                 "Picture sent as the WEFAX stream: a PNG or a 16384-byte picture file "
                 "(default: a test chart)");
  // The pointer is kept so that the options which only make sense for decoded audio can name this
  // one in needs(): giving them without --wefax-audio is a usage error.
  auto* audio =
      app.add_option("--wefax-audio", options.wefax_audio,
                     "The WEFAX stream decoded from a receiver's audio: a WAV file (played "
                     "from its start at each entry into WEFAX mode) or alsa:DEVICE")
          ->excludes("--wefax");
  app.add_flag("--wefax-dither", options.wefax_dither,
               "Grey as ordered dithering instead of a threshold (photographs, satellite pictures)")
      ->needs(audio);
  // Parsed into a local number, since 0 is a valid correction and cannot also mean "not given".
  // Only the option's count tells the two apart: --ppm 0 fixes the error at 0, while leaving it
  // out keeps the optional empty and the error is measured.
  double ppm = 0;
  auto* ppm_option = app.add_option("--ppm", ppm,
                                    "The audio's sample-clock error in parts per million, instead "
                                    "of the one measured on the phasing lines and the chart")
                         ->check(CLI::Range(-5000.0, 5000.0))
                         ->needs(audio);
  // No default is captured here: the field's 0 means "the usual" and is not one of the accepted
  // values, so help showing it would mislead. The same holds for --wefax-ioc.
  app.add_option("--wefax-lpm", options.wefax_lines_per_minute,
                 "Lines a minute of a chart without phasing lines: 60, 90, 120 or 240 "
                 "(default 120)")
      ->check(CLI::IsMember({60, 90, 120, 240}))
      ->needs(audio);
  app.add_option("--wefax-ioc", options.wefax_ioc,
                 "Index of cooperation of a chart without a start tone: 576 or 288 (default 576)")
      ->check(CLI::IsMember({576, 288}))
      ->needs(audio);
  app.add_option("--pty-dir", options.bridge.pty_dir, "Directory of the pty links")
      ->capture_default_str();
  app.add_option("--rfc2217-port", options.bridge.rfc2217_base_port,
                 "First RFC 2217 port, TNC n on BASE+n-1 (0: no RFC 2217 ports)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--agw", options.agw.address,
                 "Carry the links over a real AX.25 stack through its AGW interface at "
                 "HOST:PORT (for example 127.0.0.1:8000), one connection for every TNC")
      ->check(
          [](const std::string& address) -> std::string {
            const std::size_t colon = address.rfind(':');
            int port = 0;
            if (colon == std::string::npos || colon == 0 ||
                !parse_number(std::string_view(address).substr(colon + 1), 1, 65535, port)) {
              return "expected HOST:PORT";
            }
            return {};
          },
          "HOST:PORT");
  app.add_option("--agw-channel", options.agw.radio_port, "The stack's radio channel, from 0")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  app.add_option("--agw-window", options.agw.window_frames,
                 "Frames the stack may hold for a link before the TNC drops CTS")
      ->check(CLI::Range(1, 127))
      ->capture_default_str();
  // The station's settings are gathered in local variables and copied into the options only when
  // --station names a directory. Without it, --station-call, --station-picture and the
  // --station-yapp options are accepted but change nothing.
  std::string station_dir;
  std::string station_picture;
  std::string station_call = "PIXSTN";
  app.add_option("--station", station_dir,
                 "An automatic picture station on the air, stored pictures going to this "
                 "directory: CONNECT to its call, send it a picture with Alt-F1, or type SEND "
                 "in converse mode and it sends its picture; SEND NAME announces the picture "
                 "under NAME instead (\\xHH is the byte HH, \"\" the empty name), and the "
                 "answer it got is printed here. It speaks YAPP too: a file sent to it with "
                 "Alt-Y is stored in the directory, and YGET NAME sends one of its files");
  app.add_option("--station-call", station_call, "Call of the automatic station")
      ->capture_default_str();
  app.add_option("--station-picture", station_picture,
                 "16384-byte picture file the station sends (default: a built-in pattern)");
  tncsim::YappStationOptions yapp_station;
  app.add_flag("--station-yapp-plain", yapp_station.plain,
               "The station takes YAPP files without checksums (it answers RF, never RT)");
  app.add_flag("--station-yapp-refuse", yapp_station.refuse,
               "The station refuses every YAPP file (NR)");
  app.add_option("--station-yapp-break-at", yapp_station.break_at,
                 "The station cancels a YAPP file it takes once it holds BYTES of it, keeping "
                 "NAME.part, so the next attempt resumes from there")
      ->type_name("BYTES");
  // The flag is negative and the field positive, so it is inverted after the parse. The field also
  // decides whether main plays a recording in real time.
  bool no_pacing = false;
  app.add_flag("--no-pacing", no_pacing,
               "Send to the programs as fast as they read, whatever baud rate they set, and "
               "decode a --wefax-audio file as fast as they take the lines");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {  // --help, --version
    // CLI::Success derives from CLI::ParseError, so its handler has to come first; otherwise
    // --help would be reported as an error with code 2. app.exit prints the requested text and
    // returns 0.
    return {std::nullopt, app.exit(done)};
  } catch (const CLI::ParseError& error) {
    // The short usage is written here instead of through app.exit, which would return CLI11's own
    // code for the error; every usage error gives 2.
    std::cerr << "tncsim: " << error.what() << "\nUsage: tncsim [OPTIONS]\nTry 'tncsim --help'.\n";
    return {std::nullopt, 2};
  }
  options.bridge.pacing = !no_pacing;
  if (ppm_option->count() > 0) options.ppm = ppm;
  if (!station_dir.empty()) {
    options.simulator.station.call = station_call;
    options.simulator.station.store_dir = station_dir;
    options.simulator.station.yapp = yapp_station;
    if (!station_picture.empty()) {
      std::ifstream in(station_picture, std::ios::binary);
      // The whole file is read, however long. A file that cannot be opened yields no bytes, so the
      // size check below reports it too and no separate check of the stream is needed.
      options.simulator.station.picture.assign(std::istreambuf_iterator<char>(in), {});
      // Only a lower limit: a file of 16383 bytes is refused, a longer one is kept at its full
      // length.
      if (options.simulator.station.picture.size() < 16384) {
        std::cerr << "--station-picture: " << station_picture << " holds no 16384-byte picture\n";
        return {std::nullopt, 1};
      }
      // The station announces the bare file name. For "/tmp/a.pix" the last slash is at 4 and the
      // name starts at 5. Without a slash the result is npos, and npos + 1 wraps to 0, so the
      // whole text is the name.
      const std::size_t slash = station_picture.find_last_of('/');
      options.simulator.station.picture_name = station_picture.substr(slash + 1);
    }
  }
  // Done once the final TNC count is known, so the order of the two options does not matter. With
  // --tncs 2, --cts-low 3 ends here with code 2, and main can use each number minus one as an
  // index.
  for (const int tnc : options.cts_held_low) {
    if (tnc > options.simulator.tnc_count) {
      std::cerr << "tncsim: --cts-low: there is no TNC " << tnc
                << "\nUsage: tncsim [OPTIONS]\nTry 'tncsim --help'.\n";
      return {std::nullopt, 2};
    }
  }
  return {options, 0};
}

}  // namespace tncsim
