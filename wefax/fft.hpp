#pragma once
// An in-place radix-2 fast Fourier transform, for finding steady carriers in
// the receiver's audio.

#include <complex>
#include <span>

namespace wefax {

// Transforms `data` (a power of two long) in place: X[k] = sum x[n] e^(-2 pi i k n / N).
void Fft(std::span<std::complex<float>> data);

}  // namespace wefax
