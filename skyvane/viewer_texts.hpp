/*
 * Holds the wording as compile-time views over string literals, which live as long as the program,
 * so a view can be kept or passed on freely; line breaks are part of the texts themselves.
 */
#pragma once
// The viewer's fixed texts: start-up screens and messages.

#include <array>
#include <string_view>

namespace skyvane::texts {

// STATION_VERSION has to expand to a quoted literal, because the three pieces are joined at
// compile time.
inline constexpr std::string_view Banner =
    "skyvane " STATION_VERSION "  WEFAX viewer for a TNC on COM1\n";
// The count is fixed by hand: one line too many does not compile, one too few leaves an empty view
// at the end.
inline constexpr std::array<std::string_view, 3> Notice = {
    "Paints the weather charts your TNC receives in its WEFAX mode.\n",
    "Free for amateur radio use; it comes with no warranty.\n",
    "The serial port is put back as it was when you leave.\n",
};
inline constexpr std::string_view EgaFound = "EGA found\n";
inline constexpr std::string_view EgaNotFound = "EGA not found, using CGA\n";
// No line break at the end, so the cursor stays behind the colon.
inline constexpr std::string_view PressAnyKey = "\n Press any key to continue : ";
// The line's rate goes between these two (9600 unless --baud gives another).
inline constexpr std::string_view RateBefore = "\n\nCOM1: set for ";
// With 9600 between them: "COM1: set for 9600 Baud . . .", the spaces around the number coming
// from the texts.
inline constexpr std::string_view RateAfter = " Baud . . .\n";
inline constexpr std::array<std::string_view, 10> Instructions = {
    "\nPress F1 to toggle from CMD: mode to WEFAX mode\n",
    "\n When in WEFAX mode:\n",
    "\nPress '1' for 1 scan  per line\n",
    "Press '2' for 2 scans per line\n",
    "Press '3' for 3 scans per line\n",
    "Press '4' for 4 scans per line\n",
    "Press '5' for 5 scans per line\n",
    "Press '6' for 6 scans per line\n\n",
    " When in CMD: mode:\n\n",
    "Press ESC to exit to DOS\n\n",
};
// F2 answers with beeps, not text, so the file names are told here.
inline constexpr std::string_view SaveInstruction =
    "In WEFAX mode, F2 saves the picture as WEFAX001.PNG, WEFAX002.PNG, ...\n\n";

inline constexpr std::string_view MaxUsersFailed = "TNC may not be responding!\n";
inline constexpr std::string_view WefaxFailed = "TNC may not be reponding!!\n";
inline constexpr std::string_view NoEcho =
    "\nThe TNC answers but does not echo commands, which the WEFAX dialogue needs:\n"
    "type ECHO ON (or start tncsim with --echo), then F1 again.\n";

}  // namespace skyvane::texts
