#include "wefax/fft.hpp"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace wefax {

void Fft(std::span<std::complex<float>> data) {
  const std::size_t n = data.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  // The turns for the largest stage; a smaller stage takes every so many.
  thread_local std::vector<std::complex<float>> turns;
  if (turns.size() != n / 2) {
    turns.resize(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
      turns[k] =
          std::polar(1.0f, static_cast<float>(-2 * std::numbers::pi * static_cast<double>(k) /
                                              static_cast<double>(n)));
    }
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::size_t stride = n / length;
    for (std::size_t start = 0; start < n; start += length) {
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<float> a = data[start + k];
        // The product written out: the library's also checks every result for
        // infinities, which costs as much again.
        const std::complex<float> x = data[start + k + length / 2], t = turns[k * stride];
        const std::complex<float> b{x.real() * t.real() - x.imag() * t.imag(),
                                    x.real() * t.imag() + x.imag() * t.real()};
        data[start + k] = a + b;
        data[start + k + length / 2] = a - b;
      }
    }
  }
}

}  // namespace wefax
