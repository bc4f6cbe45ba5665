#pragma once
// The PNG, JPEG and zlib libraries, opened on first use (any thread) and found
// by their Debian run-time names, which the headers built against belong to. A
// program that never reads or writes an image, or compresses nothing, does not
// map them. Each call gives the library, or null with error saying why it
// cannot be used; the answer is the same for the rest of the program's life.

// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <lodepng.h>
#include <zlib.h>

#include <string>

namespace image {

struct PngLibrary {
  decltype(&::lodepng_state_init) state_init = nullptr;
  decltype(&::lodepng_state_cleanup) state_cleanup = nullptr;
  decltype(&::lodepng_inspect) inspect = nullptr;
  decltype(&::lodepng_decode_memory) decode_memory = nullptr;
  decltype(&::lodepng_encode_memory) encode_memory = nullptr;
  decltype(&::lodepng_error_text) error_text = nullptr;
};

struct JpegLibrary {
  decltype(&::jpeg_std_error) std_error = nullptr;
  decltype(&::jpeg_CreateDecompress) create_decompress = nullptr;
  decltype(&::jpeg_mem_src) mem_src = nullptr;
  decltype(&::jpeg_read_header) read_header = nullptr;
  decltype(&::jpeg_start_decompress) start_decompress = nullptr;
  decltype(&::jpeg_read_scanlines) read_scanlines = nullptr;
  decltype(&::jpeg_finish_decompress) finish_decompress = nullptr;
  decltype(&::jpeg_destroy_decompress) destroy_decompress = nullptr;
};

struct ZlibLibrary {
  decltype(&::compressBound) compress_bound = nullptr;
  decltype(&::compress2) compress2 = nullptr;
  decltype(&::gzopen) gzopen = nullptr;
  decltype(&::gzread) gzread = nullptr;
  decltype(&::gzclose) gzclose = nullptr;
};

const PngLibrary* png_library(std::string& error);
const JpegLibrary* jpeg_library(std::string& error);
const ZlibLibrary* zlib_library(std::string& error);

}  // namespace image
