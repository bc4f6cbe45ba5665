/*
 * Builds the parser that fills a KestraCommandLine, the machine's options through
 * pc::add_machine_options and the session's here. The parser writes straight into the struct it is
 * given, so values appear there only once the words are parsed, and an option that is not given
 * leaves its default standing. The same parser serves main's real command line and, with a scratch
 * struct, the check of single settings words, so both are held to the same rules. For the session
 * options a repeated word replaces the earlier one, which lets the command line win over settings
 * words put before it.
 */
#include "kestra/app/kestra_options.hpp"

#include <CLI/CLI.hpp>

#include "pc/display/make_display.hpp"
#include "pc/machine/machine_options.hpp"

namespace kestra {

namespace {

constexpr const char* description =
    "The terminal and picture station for a TNC on a serial port. The TNC is\n"
    "on the COM port and line settings of KESTRA.CNF in the station directory\n"
    "(the current one unless --station-dir gives another), or without the file\n"
    "on COM3 at 4800 baud, 8 data bits, no parity, 1 stop bit;\n"
    "a COM port given no device is the built-in simulated TNC: command echo off\n"
    "(ECHO ON switches it on), and on the air the echo station ECHO, which sends\n"
    "back every line (the TNC command STATIONS lists it; tncsim's TNCs are\n"
    "N0CALL-1, N0CALL-2, ...). In the program, Alt-H lists the keys and Alt-Q\n"
    "ends it.";

constexpr const char* settings_and_keys =
    "\nSettings file: $XDG_CONFIG_HOME/kestra/settings, else ~/.config/kestra/settings;\n"
    "lines \"name = value\" for com1 .. com4, flow, baud, display, log, log-time\n"
    "(yes or no), air-charset and directory (as --station-dir), '#' starts a\n"
    "comment. The command line wins over the file. --baud (or baud) runs the line\n"
    "at its rate in place of KESTRA.CNF's, which F3 and Ctrl-F10 keep as they are;\n"
    "a rate chosen in F3 then runs in its place.\n"
    "\n"
    "Scrollback: PgUp (or Shift-PgUp; in a terminal also Ctrl-] s PgUp) shows the\n"
    "last 10000 rows of the receive window; PgUp PgDn Up Down Home End move, any\n"
    "other key returns.\n\n";

}  // namespace

std::unique_ptr<CLI::App> MakeKestraCommandLine(KestraCommandLine& into) {
  auto app = std::make_unique<CLI::App>(description, "kestra");
  app->set_version_flag("--version", std::string("kestra ") + STATION_VERSION);
  app->footer(settings_and_keys + pc::display_help());
  pc::add_machine_options(*app, into.machine);
  KestraOptions& session = into.session;
  app->add_option("--log", session.log_path,
                  "Append the session to FILE: what the receive window shows and, after "
                  "\"> \", what is sent (a typed line once, not again as echoed)")
      ->type_name("FILE")
      ->check([](const std::string& value) -> std::string {
        // A check returns the reason for refusal, and empty text accepts. An empty path has to be
        // refused because main reads an empty log_path as no session log.
        return value.empty() ? "needs a file name" : "";
      })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->group("Session options");
  // As a flag bound to a bool it also takes a value, so log-time = yes in the settings file
  // followed by --log-time=no on the command line ends as false.
  app->add_flag("--log-time", session.log_time,
                "The local date and time (ISO 8601, 2027-01-31T14:05:09) before each line "
                "of the log (also --log-time=no)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->group("Session options");
  // The name is turned into an AirCharset while parsing, after this function has returned, which
  // is why into must still be alive then. With utf-8 and then latin-1 given, only latin-1 reaches
  // the callback.
  app->add_option_function<std::string>(
         "--air-charset",
         [&session](const std::string& name) {
           const auto charset = AirCharsetNamed(name);
           if (!charset) {
             // Thrown as the parser's own error type, so an unknown name is reported like any
             // other refused option.
             throw CLI::ValidationError("--air-charset: unknown character set '" + name +
                                        "' (cp437, utf-8 or latin-1)");
           }
           session.air_charset = *charset;
         },
         "Text on the air (default cp437, the bytes as they are): typed characters go out in it "
         "and received ones show as the nearest PC glyph; never in transparent mode or a "
         "transfer")
      ->type_name("cp437|utf-8|latin-1")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->group("Session options");
  app->add_option("--station-dir", session.station_dir,
                  "Work in DIR, made if missing (the desktop entry gives ~/Kestra): KESTRA.CNF, "
                  "received and saved pictures and screenshots are kept there, and other "
                  "options' relative names are taken from there")
      ->type_name("DIR")
      ->check([](const std::string& value) -> std::string {
        // Empty would otherwise pass for the option not being given, and main would stay in the
        // current directory without a word.
        return value.empty() ? "needs a directory" : "";
      })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->group("Session options");
  // Whole seconds, 5 and 3600 included. main multiplies by 1000 for the transfer's timer, so the
  // default 120 becomes 120000 ms.
  app->add_option("--yapp-timeout", session.yapp_timeout_s,
                  "Cancel a YAPP transfer when the other station sends nothing for SECONDS "
                  "(default 120, for 1200 baud with retries)")
      ->type_name("SECONDS")
      ->check(CLI::Range(5, 3600))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->group("Session options");
  return app;
}

}  // namespace kestra
