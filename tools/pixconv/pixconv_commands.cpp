#include "tools/pixconv/pixconv_commands.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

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

// What a file that is no picture file starts like, when it is an image pixconv
// can convert; empty otherwise.
std::string_view image_kind(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::array<char, 4> start{};
  file.read(start.data(), start.size());
  if (file.gcount() == 4 && std::string_view(start.data(), 4) == "\x89PNG") return "a PNG image";
  if (file.gcount() >= 2 && static_cast<std::uint8_t>(start[0]) == 0xFF &&
      static_cast<std::uint8_t>(start[1]) == 0xD8)
    return "a JPEG image";
  return {};
}

// Exactly the 16384 bytes of a picture file. The station reads the first 16384
// bytes of a longer file; here a longer one is far more likely something else
// (a photograph, say), which would be drawn as noise.
base::Status read_exact_picture(const std::string& path, picture::PictureBytes& picture) {
  if (const std::string_view kind = image_kind(path); !kind.empty())
    return base::fail(path + ": this is " + std::string(kind) +
                      ", not a picture file; use from-image");
  if (auto read = picture::read_picture_file(path, picture); !read) return read;
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(path, size_error);
  if (!size_error && size != picture::picture_bytes) {
    return base::fail(path + ": " + std::to_string(size) + " bytes, a picture file has " +
                      std::to_string(picture::picture_bytes));
  }
  return {};
}

// Two colours draw the lit pixels in the colour byte's colour on black; colour 0
// (which a WEFAX snapshot stores) draws them black too.
bool black_on_black(std::uint8_t colour) {
  return (colour & 0x0F) == 0;
}

constexpr std::string_view BlackOnBlack =
    "colour number 0: in two colours the picture is black on black";

}  // namespace

int run(const ToPng& command, std::ostream& err) {
  if (writes_onto_input(command.input, command.output, err)) return failed;
  picture::PictureBytes picture{};
  if (const auto read = read_exact_picture(command.input, picture); !read)
    return report_failure(err, read.error());
  const int colours = command.colours.value_or(picture::guess_colour_count(picture));
  pc::RgbImage image = picture::render_picture(picture, colours == 4);
  if (!command.raw) image = doubled(image);
  if (const auto written = image::write_png_file(command.output, image); !written) {
    return report_failure(err, written.error());
  }
  if (colours == 2 && black_on_black(picture[picture::colour_byte])) {
    err << "pixconv: " << command.input << ": " << BlackOnBlack << '\n';
  }
  return 0;
}

int run(const FromImage& command, std::ostream& err) {
  if (writes_onto_input(command.input, command.output, err)) return failed;
  const auto image = image::read_image_file(command.input);
  if (!image) return report_failure(err, image.error());
  picture::ImageConversion conversion;
  conversion.four_colours = command.colours == 4;
  conversion.colour =
      static_cast<std::uint8_t>(command.background.value_or(conversion.four_colours ? 0 : 15));
  conversion.palette = static_cast<std::uint8_t>(command.palette);
  conversion.dither = command.dither;
  const picture::PictureBytes picture = picture::picture_from_image(*image, conversion);
  if (const auto written = picture::write_picture_file(command.output, picture); !written) {
    return report_failure(err, written.error());
  }
  return 0;
}

int run(const Info& command, std::ostream& out, std::ostream& err) {
  picture::PictureBytes picture{};
  if (const auto read = read_exact_picture(command.input, picture); !read)
    return report_failure(err, read.error());
  const int colour = picture[picture::colour_byte];
  const int palette = picture[picture::palette_byte];
  out << "colour number (byte 8000): " << colour << '\n'
      << "palette number (byte 8001): " << palette << '\n'
      << "colours (a guess): " << picture::guess_colour_count(picture) << '\n';
  if (black_on_black(picture[picture::colour_byte])) out << BlackOnBlack << '\n';
  return 0;
}

}  // namespace pixconv
