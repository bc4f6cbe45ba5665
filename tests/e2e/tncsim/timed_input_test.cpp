#include "tncsim/timed_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock/clock.hpp"
#include "tncsim/engine/simulator.hpp"

namespace {

constexpr std::uint64_t tick_us = 54'925;
constexpr std::uint64_t step_us = 10'000;

// Two connected TNCs in transparent mode on a slow air, fed by a program that
// writes far faster than the air carries (as over a pty, which has no CTS).
class BackloggedTransparent : public ::testing::Test {
 protected:
  BackloggedTransparent() : simulator_(clock_, options()) {
    type(0, "C N0CALL-2\r");
    type(0, "\x03TRANS\r");
    type(1, "\x03TRANS\r");
    shown_[0].clear();
    shown_[1].clear();
  }
  static tncsim::SimulatorOptions options() {
    tncsim::SimulatorOptions o;
    o.air_bytes_per_second = 200;
    return o;
  }
  void type(int tnc, std::string_view text) {
    for (const char c : text) simulator_.port(tnc).write(static_cast<std::uint8_t>(c));
    wait_us(step_us);
  }
  void send(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    input_.push({data, bytes.size()}, clock_.now_us());
    input_.feed(simulator_.port(0));
  }
  void wait_us(std::uint64_t duration_us) {
    for (std::uint64_t waited = 0; waited < duration_us; waited += step_us) {
      clock_.advance_us(step_us);
      simulator_.step();
      input_.feed(simulator_.port(0));
      for (int tnc = 0; tnc < 2; ++tnc) {
        std::array<std::uint8_t, 4096> buffer{};
        const std::size_t n = simulator_.port(tnc).read(buffer);
        shown_[tnc].append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      }
    }
  }

  pc::VirtualClock clock_;
  tncsim::Simulator simulator_;
  tncsim::TimedInput input_;
  std::string shown_[2];
};

TEST_F(BackloggedTransparent, EscapeBehindWaitingDataIsTimedByWhenItWasSent) {
  // More than the TNC's buffer: the rest waits, then the sender's escape follows.
  const std::string picture(6000, 'p');
  send(picture);
  EXPECT_GT(input_.size(), 0u);
  wait_us(45 * tick_us);
  for (int i = 0; i < 3; ++i) {
    send("\x03");
    wait_us(5 * tick_us);
  }
  wait_us(40'000'000);  // the air carries the backlog
  EXPECT_EQ(input_.size(), 0u);
  EXPECT_EQ(shown_[1], picture) << "the escape must not go on the air as data";
  EXPECT_TRUE(shown_[0].ends_with("\r\ncmd:"));
}

TEST_F(BackloggedTransparent, ControlCharactersWithoutSilenceStayDataBehindABacklog) {
  const std::string data = std::string(5000, 'd') + "\x03\x03\x03" + "e";
  send(data);
  wait_us(40'000'000);
  EXPECT_EQ(shown_[1], data);
  EXPECT_EQ(shown_[0], "");
}

}  // namespace
