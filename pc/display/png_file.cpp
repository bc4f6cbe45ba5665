/*
 * Has lodepng encode the packed 8-bit RGB bytes straight to path; an image without area is refused
 * first, before its sizes are cast to unsigned.
 */
#include "pc/display/png_file.hpp"

#include <lodepng.h>

namespace pc {

bool write_png(const std::string& path, const RgbImage& image, std::string& error) {
  if (image.width <= 0 || image.height <= 0) {
    error = "nothing to write";
    return false;
  }
  const unsigned result = lodepng::encode(path, image.rgb, static_cast<unsigned>(image.width),
                                          static_cast<unsigned>(image.height), LCT_RGB, 8);
  if (result != 0) {
    error = path + ": " + lodepng_error_text(result);
    return false;
  }
  return true;
}

}  // namespace pc
