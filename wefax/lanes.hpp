#pragma once
// Four floats (or two doubles) in one SSE register, which every x86-64 has: the
// compiler's own vector types, so the same code builds with gcc and clang, and
// the sums in the signal path run side by side instead of one long chain.

#include <cstddef>
#include <cstring>

namespace wefax {

inline constexpr std::size_t lane_count = 4;
using Lanes = float __attribute__((vector_size(lane_count * sizeof(float))));
using DoubleLanes = double __attribute__((vector_size(2 * sizeof(double))));

inline Lanes LoadLanes(const float* at) {
  Lanes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The sum of a[i] * b[i]: each product in float, summed in double.
inline double Dot(const float* a, const float* b, std::size_t n) {
  DoubleLanes low{}, high{};
  std::size_t i = 0;
  for (; i + lane_count <= n; i += lane_count) {
    const Lanes p = LoadLanes(a + i) * LoadLanes(b + i);
    low += DoubleLanes{p[0], p[1]};
    high += DoubleLanes{p[2], p[3]};
  }
  const DoubleLanes all = low + high;
  double sum = all[0] + all[1];
  for (; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace wefax
