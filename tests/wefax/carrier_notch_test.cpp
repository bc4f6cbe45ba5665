#include "wefax/carrier_notch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace {

constexpr double rate = 11025;

// Mean power of what the notch lets through over the last second of `seconds`.
template <typename Signal>
double PassedPower(wefax::CarrierNotch& notch, double seconds, Signal signal) {
  const auto total = static_cast<long>(seconds * rate);
  double power = 0;
  for (long n = 0; n < total; ++n) {
    const std::complex<float> out = notch.Filter(signal(n));
    if (n >= total - static_cast<long>(rate)) power += std::norm(out);
  }
  return power / rate;
}

TEST(CarrierNotch, TakesOutASteadyCarrierAndLeavesTheRest) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0, 0.1f);
  for (const double hz : {0.0, 37.3, -120.0, 800.0}) {
    SCOPED_TRACE(hz);
    wefax::CarrierNotch notch(rate);
    const double passed = PassedPower(notch, 10, [&](long n) {
      const double phase = 2 * std::numbers::pi * hz * static_cast<double>(n) / rate + 0.4;
      return std::complex<float>(static_cast<float>(std::cos(phase)) + noise(random),
                                 static_cast<float>(std::sin(phase)) + noise(random));
    });
    ASSERT_EQ(notch.carriers_hz().size(), 1u);
    EXPECT_NEAR(notch.carriers_hz()[0], hz, 0.2);
    // The carrier (power 1) is gone; the noise (0.02) passes.
    EXPECT_LT(passed, 0.03);
    EXPECT_GT(passed, 0.015);
  }
}

TEST(CarrierNotch, AToneOrBlackIsNoCarrier) {
  // The stop tone (black and white alternating at 450 Hz, a line spectrum with a
  // line at the centre) and a long stretch of black, 400 Hz below the centre.
  struct Case {
    const char* what;
    double alternation_hz;  // 0: steady
    double offset_hz;
  };
  for (const Case c : {Case{"stop tone", 450, 0}, Case{"start tone", 300, 0},
                       Case{"black", 0, -400}, Case{"black, tuned 200 Hz high", 0, -200}}) {
    SCOPED_TRACE(c.what);
    wefax::CarrierNotch notch(rate);
    double phase = 0;
    const double passed = PassedPower(notch, 10, [&](long n) {
      double hz = c.offset_hz;
      if (c.alternation_hz > 0) {
        const bool white =
            std::fmod(static_cast<double>(n) * 2 * c.alternation_hz / rate, 2.0) >= 1;
        hz = white ? 400 : -400;
      }
      phase += 2 * std::numbers::pi * hz / rate;
      return std::complex<float>(static_cast<float>(std::cos(phase)),
                                 static_cast<float>(std::sin(phase)));
    });
    EXPECT_TRUE(notch.carriers_hz().empty());
    EXPECT_GT(passed, 0.9);
  }
}

}  // namespace
