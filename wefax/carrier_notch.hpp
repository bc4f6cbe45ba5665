#pragma once
// Removes steady carriers (a station's unmodulated carrier, a heterodyne) from
// the receiver's complex baseband. Every three seconds the last three are
// transformed; a spectral line standing far above its
// surroundings is a carrier, and its phasor, followed by a slow average (a
// notch about half a hertz wide), is subtracted from each sample.
//
// Only lines in the middle of the band and beyond it are taken: the fax itself
// dwells for seconds on black (the phasing lines, the black after the stop
// tone) and on white (plain paper), which look just as steady, anywhere a
// receiver mistuned by up to 200 Hz may put them.

#include <complex>
#include <vector>

namespace wefax {

class CarrierNotch {
 public:
  // `rate_hz`: baseband samples a second.
  explicit CarrierNotch(double rate_hz);

  // One baseband sample in, with the carriers found so far taken out.
  std::complex<float> Filter(std::complex<float> sample);

  // Offsets from the centre (Hz) of the carriers being removed.
  std::vector<double> carriers_hz() const;

  static constexpr int step = 4;  // baseband samples a spectrum sample
  static constexpr std::size_t size = 8192;
  // Carriers are looked for up to `widest_hz` either side of the centre, and
  // from `beyond_hz` to `edge_hz`.
  static constexpr double widest_hz = 150;
  static constexpr double beyond_hz = 650, edge_hz = 1000;

 private:
  struct Carrier {
    double hz = 0;
    std::complex<double> turn, phasor = 1, amplitude = 0;
    int unseen = 0;  // spectra since it was last found
  };
  void Look();

  double rate_hz_;
  std::vector<std::complex<float>> history_;  // every `step`th sample, a ring
  std::size_t at_ = 0, filled_ = 0, since_look_ = 0;
  int count_ = 0;
  std::complex<float> sum_ = 0;
  std::vector<Carrier> carriers_;
  double follow_ = 0;
  std::vector<float> window_;
  std::vector<std::complex<float>> spectrum_;
};

}  // namespace wefax
