#include "image/codec_libraries.hpp"

#include <type_traits>

#include "image/shared_library.hpp"

// The functions' types come from the headers; the names below must be the ones
// those headers were written for.
static_assert(JPEG_LIB_VERSION == 62, "libjpeg.so.62's headers are needed");

namespace image {

namespace {

// A library and the functions found in it, opened once.
template <typename Functions>
struct Loaded {
  SharedLibrary library;
  Functions functions;

  Loaded(const char* soname, void (*find_all)(SharedLibrary&, Functions&)) : library(soname) {
    find_all(library, functions);
  }
  const Functions* get(std::string& error) const {
    if (library.ok()) return &functions;
    error = library.error();
    return nullptr;
  }
};

// liblodepng is built as C++, so its functions carry C++ (Itanium ABI) names:
// "_Z" and the length of the name, then the parameter types. size_t is
// "unsigned long" (m) on 64-bit Linux and "unsigned int" (j) on 32-bit.
std::string lodepng_name(const std::string& name, const std::string& parameters) {
  return "_Z" + std::to_string(name.size()) + name + parameters;
}
constexpr const char* size_code = std::is_same_v<std::size_t, unsigned long> ? "m" : "j";

void find_png(SharedLibrary& library, PngLibrary& f) {
  const std::string z = size_code;
  library.find(f.state_init, lodepng_name("lodepng_state_init", "P12LodePNGState"));
  library.find(f.state_cleanup, lodepng_name("lodepng_state_cleanup", "P12LodePNGState"));
  library.find(f.inspect, lodepng_name("lodepng_inspect", "PjS_P12LodePNGStatePKh" + z));
  library.find(f.decode_memory,
               lodepng_name("lodepng_decode_memory", "PPhPjS1_PKh" + z + "16LodePNGColorTypej"));
  library.find(f.encode_memory,
               lodepng_name("lodepng_encode_memory", "PPhP" + z + "PKhjj16LodePNGColorTypej"));
  library.find(f.error_text, lodepng_name("lodepng_error_text", "j"));
}

void find_jpeg(SharedLibrary& library, JpegLibrary& f) {
  library.find(f.std_error, "jpeg_std_error");
  library.find(f.create_decompress, "jpeg_CreateDecompress");
  library.find(f.mem_src, "jpeg_mem_src");
  library.find(f.read_header, "jpeg_read_header");
  library.find(f.start_decompress, "jpeg_start_decompress");
  library.find(f.read_scanlines, "jpeg_read_scanlines");
  library.find(f.finish_decompress, "jpeg_finish_decompress");
  library.find(f.destroy_decompress, "jpeg_destroy_decompress");
}

void find_zlib(SharedLibrary& library, ZlibLibrary& f) {
  library.find(f.compress_bound, "compressBound");
  library.find(f.compress2, "compress2");
  library.find(f.gzopen, "gzopen");
  library.find(f.gzread, "gzread");
  library.find(f.gzclose, "gzclose");
}

}  // namespace

const PngLibrary* png_library(std::string& error) {
  static const Loaded<PngLibrary> png("liblodepng.so.0", find_png);
  return png.get(error);
}

const JpegLibrary* jpeg_library(std::string& error) {
  static const Loaded<JpegLibrary> jpeg("libjpeg.so.62", find_jpeg);
  return jpeg.get(error);
}

const ZlibLibrary* zlib_library(std::string& error) {
  static const Loaded<ZlibLibrary> zlib("libz.so.1", find_zlib);
  return zlib.get(error);
}

}  // namespace image
