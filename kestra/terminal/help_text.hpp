/*
 * Holds the help text as a fixed table that ShowHelp writes into its pop-up from first to last,
 * one entry to a row. Nothing ties the entries to the key handling, so a changed key needs its
 * line here changed by hand.
 */
#pragma once
// The lines of the help screen (Alt-H).

#include <array>
#include <string_view>

namespace kestra {

// The size is written out: a 23rd entry needs a larger number to compile, while a removed one
// would leave an empty view that shows as a blank row.
inline constexpr std::array<std::string_view, 22> HelpLines = {
    " Alt F1 - automated pix send.  Need like program on other end.",
    "          invoke while in terminal section of program.",
    " Alt D  - change default drive\\directory.",
    " Alt G  - change screen colors. Can be saved with Cntl F10.",
    "    F10 - look at current drive\\directory.",
    "     F1 - send control C (03 hex) to TNC.",
    "     F2 - send CONVERSE command to TNC.",
    "     F3 - set up terminal baudrate, parity, etc...",
    " Ctl F10- save current program configuration to disk.",
    " Cntl A - go into pix mode.",
    " ALT  D - while in pix mode, displays pix in buffer.",
    "          or pix just received via automated xfer.",
    "          use arrow keys to change colors and background.",
    " ALT  L - while in pix mode, load a pix from disk.",
    "     F1 - while in pix mode, start graphics scan. (used for wefax.)",
    "          use pg up and pg dwn to change scanline rate.",
    "     F8 - while in scan mode, will take snapshot of screen.",
    "    F10 - while in scan mode, will kick you out of scan mode.",
    " ALT S  - while in pix mode, will save buffer to diskfile.",
    " ESC    - while in pix mode, will return you to terminal mode.",
    " ALT Y  - send a file by YAPP to any packet station.",
    " ALT Q  - Exit program.",
};

}  // namespace kestra
