#pragma once
// Texts made fit for one line of a transfer's pop-up: the other station's words
// with its control characters tamed, and names of any length cut to the room left.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestra {

// Text of the other station as the receive window would show it: NUL left out, a
// tab as a blank; carriage return, line feed, backspace and bell, which would move
// the cursor out of the line or ring, as "?"; every other byte as its PC glyph.
std::string PeerText(std::string_view text);

// name itself when it has at most room characters, else its start, "..." and its
// last three characters (where an extension is), room characters in all.
std::string FittedName(std::string_view name, std::size_t room);

}  // namespace kestra
