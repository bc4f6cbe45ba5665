#pragma once
// Reducing an RGB image to a few colours.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/video/render.hpp"

namespace picture {

enum class Dither { floyd, ordered, none };

std::optional<Dither> dither_named(std::string_view name);

// For each pixel, row by row, the index into `colours` of the colour it gets.
std::vector<std::uint8_t> reduce_colours(const pc::RgbImage& image,
                                         std::span<const pc::Rgb> colours, Dither dither);

}  // namespace picture
