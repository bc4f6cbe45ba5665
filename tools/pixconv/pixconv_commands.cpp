/*
 * Carries out pixconv's three jobs: a picture file to PNG, an image to a picture file, and a short
 * report on a picture file. Every run reads its input into memory first and stops at the first
 * failure, with a line on err and exit code 1. The two converting runs compare input and output
 * paths before anything else, then convert in memory and write the result last, so a failed read
 * leaves the output untouched.
 */
#include "tools/pixconv/pixconv_commands.hpp"

#include <cstdint>

#include "image/image_files.hpp"
#include "image/whole_file.hpp"
#include "picture/colour_guess.hpp"
#include "picture/picture_colours.hpp"
#include "picture/picture_file.hpp"
#include "picture/picture_from_image.hpp"

namespace pixconv {

namespace {

constexpr int failed = 1;

// Returns the exit code, so a caller can report and leave in one statement.
int report_failure(std::ostream& err, const std::string& error) {
  err << "pixconv: " << error << '\n';
  return failed;
}

// 640 x 400 either way: two-colour lines doubled, four-colour pixels doubled
// both ways, as the monitor draws them.
pc::RgbImage doubled(const pc::RgbImage& image) {
  // Only the four-colour width is doubled across; any other width is kept, while lines are doubled
  // in both cases.
  const int across = image.width == picture::four_colour_width ? 2 : 1;
  pc::RgbImage out;
  out.width = image.width * across;
  out.height = image.height * 2;
  out.rgb.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3);
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* row = image.rgb.data() + static_cast<std::size_t>(y / 2) * image.width * 3;
    for (int x = 0; x < out.width; ++x) {
      const std::uint8_t* pixel = row + static_cast<std::size_t>(x / across) * 3;
      out.rgb.insert(out.rgb.end(), pixel, pixel + 3);
    }
  }
  return out;
}

// Writing onto the input would destroy it before it was read whole, or at best
// replace it with something else: refused.
bool writes_onto_input(const std::string& input, const std::string& output, std::ostream& err) {
  if (!image::is_same_file(input, output)) return false;
  // The exit code is dropped here; the caller returns its own on true.
  report_failure(err, output + ": is the input file; nothing written");
  return true;
}

}  // namespace

int run(const ToPng& command, std::ostream& err) {
  if (writes_onto_input(command.input, command.output, err)) return failed;
  picture::PictureBytes picture{};
  std::string error;
  if (!picture::read_picture_file(command.input, picture, error)) {
    return report_failure(err, error);
  }
  // value_or takes a ready value, so the guess is computed even when a count was given.
  const int colours = command.colours.value_or(picture::guess_colour_count(picture));
  pc::RgbImage image = picture::render_picture(picture, colours == 4);
  if (!command.raw) image = doubled(image);
  if (!image::write_png_file(command.output, image, error)) {
    return report_failure(err, error);
  }
  return 0;
}

int run(const FromImage& command, std::ostream& err) {
  if (writes_onto_input(command.input, command.output, err)) return failed;
  pc::RgbImage image;
  std::string error;
  if (!image::read_image_file(command.input, image, error)) {
    return report_failure(err, error);
  }
  picture::ImageConversion conversion;
  conversion.four_colours = command.colours == 4;
  // Reads four_colours, which therefore has to be set first.
  conversion.colour =
      static_cast<std::uint8_t>(command.background.value_or(conversion.four_colours ? 0 : 15));
  conversion.palette = static_cast<std::uint8_t>(command.palette);
  conversion.dither = command.dither;
  const picture::PictureBytes picture = picture::picture_from_image(image, conversion);
  if (!picture::write_picture_file(command.output, picture, error)) {
    return report_failure(err, error);
  }
  return 0;
}

int run(const Info& command, std::ostream& out, std::ostream& err) {
  picture::PictureBytes picture{};
  std::string error;
  if (!picture::read_picture_file(command.input, picture, error)) {
    return report_failure(err, error);
  }
  const int colour = picture[picture::colour_byte];
  const int palette = picture[picture::palette_byte];
  out << "colour number (byte 8000): " << colour << '\n'
      << "palette number (byte 8001): " << palette << '\n'
      << "colours (a guess): " << picture::guess_colour_count(picture) << '\n';
  return 0;
}

}  // namespace pixconv
