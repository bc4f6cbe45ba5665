/*
 * Describes pixconv's subcommands to CLI11, parses the arguments and passes one filled command
 * struct to the matching run overload, whose result is returned unchanged. The options are bound
 * by reference to locals of run_pixconv, so they receive their values during app.parse and are
 * read only after it. Where leaving an option out means something other than giving its default,
 * the value lands in a plain local and is copied into the struct's optional only if count() shows
 * it was given. A command line that does not parse returns 2, apart from the 1 with which the
 * commands report failure.
 */
#include "tools/pixconv/pixconv_cli.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "pc/posix/interrupt_request.hpp"
#include "tools/pixconv/pixconv_commands.hpp"
#include "tools/pixconv/wefax_audio_commands.hpp"

namespace pixconv {

int run_pixconv(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "Converts picture files (16384 bytes, the CGA graphics page) to and from images, and "
      "WEFAX recordings to and from charts.",
      "pixconv"};
  app.set_version_flag("--version", std::string("pixconv ") + STATION_VERSION);
  // At most one subcommand while parsing, and the want of one found after it, so
  // that an unknown word is named rather than reported as a missing subcommand.
  app.require_subcommand(0, 1);
  // Called by CLI11 within app.parse once the words have been taken in, so the exception comes out
  // of app.parse and is handled below like any other parse error.
  app.callback([&app] {
    if (app.get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
  });

  ToPng to_png;
  // The 0 is a placeholder that never reaches the command: without --colours, to_png.colours stays
  // empty and the run overload guesses the count from the picture.
  int to_png_colours = 0;
  CLI::App* to_png_app =
      app.add_subcommand("to-png", "Draws a picture file as the CGA shows it, as a PNG.");
  to_png_app->add_option("IN", to_png.input, "picture file")->required();
  to_png_app->add_option("OUT", to_png.output, "PNG file to write, - for standard output")
      ->required();
  to_png_app
      ->add_option("--colours", to_png_colours,
                   "2: 640 x 200, lit pixels in the colour of byte 8000; 4: 320 x 200, "
                   "background byte 8000, palette byte 8001 (default: guessed, as info does)")
      ->check(CLI::IsMember({2, 4}));
  to_png_app->add_flag("--raw", to_png.raw,
                       "native size (640 or 320 x 200) instead of 640 x 400 with doubled lines");

  FromImage from_image;
  // Not the effective default, which depends on --colours: when the option is absent, the run
  // overload takes 15 in two colours and 0 in four. An explicit 0 must stay distinct from that,
  // since in two colours it makes the lit pixels black.
  int background = 0;
  // Held as text so that IsMember can check it; it becomes a picture::Dither after parsing.
  std::string dither = "floyd";
  CLI::App* from_image_app = app.add_subcommand(
      "from-image", "Makes a picture file from a PNG or JPEG image, fitted at the PC's 4:3.");
  from_image_app->add_option("IN", from_image.input, "PNG or JPEG image")->required();
  from_image_app
      ->add_option("OUT", from_image.output, "picture file to write, - for standard output")
      ->required();
  from_image_app->add_option("--colours", from_image.colours, "2 or 4 (default 2)")
      ->check(CLI::IsMember({2, 4}));
  from_image_app
      ->add_option("--palette", from_image.palette,
                   "byte 8001: 0 green/red/brown, 1 cyan/magenta/white (default 0)")
      ->check(CLI::IsMember({0, 1}));
  from_image_app
      ->add_option("--background", background,
                   "byte 8000, 0-255 as the BIOS takes it: the background in 4 colours (default "
                   "0), the colour of lit pixels in 2 colours (default 15)")
      ->check(CLI::Range(0, 255));
  from_image_app->add_option("--dither", dither, "floyd, ordered or none (default floyd)")
      ->check(CLI::IsMember({"floyd", "ordered", "none"}));

  Info info;
  CLI::App* info_app =
      app.add_subcommand("info", "Shows the colour and palette bytes and guesses 2 or 4 colours.");
  info_app->add_option("IN", info.input, "picture file")->required();

  FromWefaxAudio from_wefax;
  CLI::App* from_wefax_app = app.add_subcommand(
      "from-wefax-audio",
      "Decodes a WEFAX recording (WAV, 8-96 kHz, mono or stereo) or a sound card's audio to "
      "grey PNG charts at full resolution, each written when it ends: OUT, then OUT-2, OUT-3, "
      "...; from a sound card (or with --utc-names) OUT-YYYYMMDDTHHMMZ by the chart's start in "
      "UTC, never over an existing file. Ctrl-C writes the chart under way and ends.");
  from_wefax_app
      ->add_option("IN", from_wefax.input,
                   "sound file, or alsa:DEVICE to listen until "
                   "Ctrl-C")
      ->required();
  from_wefax_app->add_option("OUT", from_wefax.output, "PNG file to write")->required();
  // Copied only when --ppm is given: "--ppm 0" fixes the clock error at zero, while no --ppm at
  // all leaves it to be measured.
  double from_wefax_ppm = 0;
  from_wefax_app
      ->add_option("--ppm", from_wefax_ppm,
                   "the recording's sample-clock error in parts per million, instead of the one "
                   "measured on the phasing lines and the chart")
      ->check(CLI::Range(-5000.0, 5000.0));
  // Without the option the field keeps its 0, which the command struct defines as the usual value,
  // so no default is set here. The same holds for --ioc below.
  from_wefax_app
      ->add_option("--lpm", from_wefax.lines_per_minute,
                   "lines a minute when the recording has no phasing lines: 60, 90, 120 or 240 "
                   "(default 120)")
      ->check(CLI::IsMember({60, 90, 120, 240}));
  from_wefax_app
      ->add_option("--ioc", from_wefax.ioc,
                   "index of cooperation when the recording has no start tone: 576 or 288 "
                   "(default 576)")
      ->check(CLI::IsMember({576, 288}));
  from_wefax_app->add_flag("--utc-names", from_wefax.utc_names,
                           "name each chart by its start in UTC, as for a sound card (a "
                           "recording's start is its modification time less its length)");

  ToWefaxAudio to_wefax;
  CLI::App* to_wefax_app = app.add_subcommand(
      "to-wefax-audio",
      "Makes a WEFAX transmission of a PNG or JPEG image: start tone, phasing, the picture, "
      "stop tone, as a 16-bit mono WAV file.");
  to_wefax_app->add_option("IN", to_wefax.input, "PNG or JPEG image")->required();
  to_wefax_app->add_option("OUT", to_wefax.output, "WAV file to write")->required();
  to_wefax_app->add_option("--rate", to_wefax.sample_rate_hz, "sample rate in Hz (default 11025)")
      ->check(CLI::Range(8000, 48000));
  to_wefax_app
      ->add_option("--lpm", to_wefax.lines_per_minute,
                   "lines a minute: 60, 90, 120 or 240 (default 120)")
      ->check(CLI::IsMember({60, 90, 120, 240}));
  to_wefax_app->add_option("--ioc", to_wefax.ioc, "index of cooperation: 576 or 288 (default 576)")
      ->check(CLI::IsMember({576, 288}));
  to_wefax_app
      ->add_option("--phasing", to_wefax.phasing_seconds,
                   "seconds of phasing lines, 0 for none (default 30)")
      ->check(CLI::Range(0.0, 120.0));

  // CLI::Success derives from CLI::ParseError, so its handler must come first; otherwise --help
  // and --version would be reported as errors and return 2. For them app.exit prints the text and
  // gives 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {  // --help, --version
    return app.exit(done, out, err);
  } catch (const CLI::ParseError& e) {
    err << "pixconv: " << e.what() << "\nUsage: pixconv [OPTIONS] SUBCOMMAND ...\n"
        << "Try 'pixconv --help'.\n";
    return 2;
  }

  // At most one subcommand can have been parsed, so the order of these tests does not matter.
  if (to_png_app->parsed()) {
    if (to_png_app->count("--colours") > 0) to_png.colours = to_png_colours;
    return run(to_png, err);
  }
  if (from_image_app->parsed()) {
    if (from_image_app->count("--background") > 0) from_image.background = background;
    // IsMember has already limited the text to the three names, so floyd here is only a fallback
    // for unpacking the optional.
    from_image.dither = picture::dither_named(dither).value_or(picture::Dither::floyd);
    return run(from_image, err);
  }
  if (from_wefax_app->parsed()) {
    if (from_wefax_app->count("--ppm") > 0) from_wefax.ppm = from_wefax_ppm;
    // The progress line uses terminal control sequences, so it needs err to be the real std::cerr
    // and descriptor 2 to be a terminal. A caller passing a string stream gets none, even when run
    // from a terminal.
    from_wefax.progress = &err == &std::cerr && isatty(STDERR_FILENO) == 1;
    // Must live until run returns, because the stop function holds a reference to it. It is
    // created in this branch only, so the other subcommands do not set it up.
    const pc::InterruptRequest interrupt;
    from_wefax.stop = [&interrupt] { return interrupt.asked(); };
    return run(from_wefax, out, err);
  }
  if (to_wefax_app->parsed()) return run(to_wefax, err);
  // Only info is left: the callback has thrown if there was no subcommand, and the others have
  // returned above.
  return run(info, out, err);
}

}  // namespace pixconv
