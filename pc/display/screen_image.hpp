#pragma once
// The PC screen as pixels, as the monitor showed it: a text page of 80 x 25
// cells in the bitmap font (640 x 400 with an 8 x 16 font) with colours, blink
// and cursor; graphics pages as the adapter shows them.

#include <cstdint>
#include <vector>

#include "pc/display/psf_font.hpp"
#include "pc/video/render.hpp"
#include "pc/video/video.hpp"

namespace pc {

// blink_on: the phase of blinking text and of the cursor (both shown when true).
RgbImage render_screen(const Video& video, const PsfFont& font, bool blink_on);

// Everything render_screen looks at, as bytes: equal signatures give equal images,
// so a front-end can skip drawing an unchanged screen cheaply.
std::vector<std::uint8_t> screen_signature(const Video& video, bool blink_on);

}  // namespace pc
