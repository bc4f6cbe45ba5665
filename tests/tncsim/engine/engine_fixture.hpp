#pragma once
// Drives an Engine from byte strings with a time of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "tncsim/engine/engine.hpp"

namespace testing_support {

class EngineFixture {
 public:
  // Echo on by default, as a real TNC starts: most tests read what was typed back.
  explicit EngineFixture(tncsim::SimulatorOptions options = {.command_echo = true})
      : engine(std::move(options)) {}

  // Types text at TNC tnc and returns everything that TNC then shows.
  std::string type(int tnc, std::string_view text) {
    engine.input(tnc, text, now_us);
    return engine.read_all(tnc);
  }
  void wait_us(std::uint64_t us) {
    now_us += us;
    engine.advance(now_us);
  }
  std::string shown(int tnc) { return engine.read_all(tnc); }

  // TNC 0 calls TNC 1; both end in converse mode with their screens read.
  void connect_pair() {
    type(0, "C N0CALL-2\r");
    wait_us(1000);
    shown(0);
    shown(1);
  }

  tncsim::Engine engine;
  std::uint64_t now_us = 0;
};

}  // namespace testing_support
