#pragma once
// Pictures for the end-to-end transfer tests, and reading back what was stored.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// A picture as pix mode writes it: an image, the colour and palette numbers, and
// zeros in the gaps, so the stored copy must equal it byte for byte.
inline std::string TransferPicture(int seed) {
  std::string pix(16384, '\0');
  for (int line = 0; line < 200; ++line) {
    const int base = (line % 2) * 0x2000 + (line / 2) * 80;
    for (int x = 0; x < 80; ++x)
      pix[base + x] = static_cast<char>(line * 3 + x * seed + (x ^ line));
  }
  pix[8000] = 1;
  pix[8001] = 1;
  return pix;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace testing_support
