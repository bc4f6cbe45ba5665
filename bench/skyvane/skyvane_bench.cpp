// Prints: painted bytes a second with the simulator's air rate and line pace
// unlimited (and as a multiple of the 960 bytes a second of 9600 baud), the
// painter's own rate, and how long WaitForText takes to give up on silence.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pc/clock/clock.hpp"
#include "pc/machine/machine.hpp"
#include "skyvane/tnc_dialogue.hpp"
#include "skyvane/viewer_bios.hpp"
#include "skyvane/wefax_painter.hpp"
#include "skyvane/wefax_raster.hpp"
#include "tests/support/fake_serial_line.hpp"
#include "tests/support/scripted_display.hpp"
#include "tnc/tnc_commands.hpp"
#include "tncsim/engine/simulator.hpp"
#include "tncsim/line/sim_line.hpp"

namespace {

// An asynchronous character takes ten bits on the wire, a start bit, eight data bits and a stop
// bit, so 9600 / 10 = 960.
constexpr double bytes_per_second_9600 = 960.0;

using Seconds = std::chrono::duration<double>;

// Runs the real painter on this thread against a simulator with no pacing. Run is given no time
// limit; the F1 pushed by the display callback ends it. The painted count is worked out afterwards
// from the line's, the port's and the ring's counters.
void EndToEnd(double run_seconds) {
  pc::RealClock clock;
  tncsim::SimulatorOptions options;
  options.air_bytes_per_second = 0;
  options.command_echo = true;  // the dialogue waits for the echo, as of a real TNC
  tncsim::Simulator simulator(clock, options);
  simulator.start();

  // The deadline is fixed before the port opens and WEFAX mode starts, so that set-up uses up part
  // of run_seconds. The rate is unaffected, because elapsed has a start of its own.
  const auto stop_at = std::chrono::steady_clock::now() + Seconds(run_seconds);
  // Lets F1 go out once, however often the callback runs after the deadline. The callback holds
  // this and stop_at by reference, so both are declared before the machine and outlive it.
  bool stopped = false;
  auto display =
      std::make_unique<testing_support::ScriptedDisplay>([&](const pc::Video&, pc::Keyboard& keys) {
        if (!stopped && std::chrono::steady_clock::now() >= stop_at) {
          keys.push(pc::key::f1);
          stopped = true;
        }
      });
  // Taken before the move below empties the unique_ptr; Watch still needs the object afterwards.
  testing_support::ScriptedDisplay& script = *display;
  pc::Machine machine({}, clock, std::move(display));
  script.Watch(machine.video);

  // Null until the opener below runs, which happens through PortOpen; the port gets the line
  // itself, and this pointer only reads its counter.
  tncsim::SimLine* line = nullptr;
  skyvane::PollPacer pacer(clock, machine.waker);
  skyvane::ViewerPort port(
      [&](int) {
        auto made = std::make_unique<tncsim::SimLine>(simulator, machine.waker, 0);
        line = made.get();
        return pc::SerialOpenResult{std::move(made), {}};
      },
      pacer);
  skyvane::ViewerBios bios(machine.keyboard, machine.video);
  skyvane::TncDialogue dialogue(port, pacer);
  if (!port.PortOpen(0, 12, 0x03)) {
    std::printf("cannot open the simulator line: %s\n", port.OpenError().c_str());
    return;
  }
  dialogue.SendCommandLine(tnc::wefax);
  if (!dialogue.WaitForText(tnc::wefax_echo)) {
    std::printf("the simulator did not start WEFAX mode\n");
    return;
  }
  // Both counts start here, so the bytes of the command dialogue stay out of the result.
  const std::uint64_t delivered_before = line->delivered();
  const std::uint64_t dropped_before = port.DroppedCount();
  const auto start = std::chrono::steady_clock::now();
  skyvane::WefaxPainter painter(skyvane::PainterKind::ega, port, bios, machine);
  painter.Run();
  const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t delivered = line->delivered() - delivered_before;
  const std::uint64_t dropped = port.DroppedCount() - dropped_before;
  // Bytes dropped at the full ring or still unread in it never reached the painter. With 1,000,000
  // delivered, 2,000 dropped and 500 unread, 997,500 were painted; over 2.5 s that is 399,000
  // bytes/s, or 415.6 x 9600 baud.
  const std::uint64_t painted = delivered - dropped - port.Ring().unread_count();
  port.PortRestore();
  simulator.stop();

  const double rate = static_cast<double>(painted) / elapsed;
  std::printf(
      "end to end, unlimited air and line: %.0f bytes painted in %.2f s = %.0f bytes/s"
      " = %.1f x 9600 baud (%llu dropped at the full ring)\n",
      static_cast<double>(painted), elapsed, rate, rate / bytes_per_second_9600,
      static_cast<unsigned long long>(dropped));
}

// Feeds the raster directly, with no port, ring or simulator in between, so the figure is a
// ceiling to hold the end-to-end rate against.
void PainterAlone() {
  std::vector<std::uint8_t> page(pc::ega_page_bytes);
  skyvane::WefaxRaster raster(skyvane::RasterGeometry::For(skyvane::PainterKind::ega), page);
  raster.Key(0x0231);
  constexpr std::uint64_t bytes = 200'000'000;
  const auto start = std::chrono::steady_clock::now();
  // The cast keeps the low eight bits, so the input cycles through 0 to 255 and each value comes
  // 781,250 times.
  for (std::uint64_t i = 0; i < bytes; ++i) raster.Receive(static_cast<std::uint8_t>(i));
  const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
  const double rate = static_cast<double>(bytes) / elapsed;
  // Printing the screen line also puts the raster's final state to use, so the loop's work cannot
  // be discarded as unused.
  std::printf("painter alone: %.0f bytes/s = %.0f x 9600 baud (line %u)\n", rate,
              rate / bytes_per_second_9600, raster.ScreenLine());
}

// Times two waits in turn on one port that stays silent, so each figure is the time taken to give
// up.
void SilentWait() {
  pc::RealClock clock;
  pc::Waker waker;
  skyvane::PollPacer pacer(clock, waker);
  skyvane::ViewerPort port(
      [](int) {
        // A line that never brings a byte: the fake with nothing scripted.
        return pc::SerialOpenResult{std::make_unique<testing_support::FakeSerialLine>(), {}};
      },
      pacer);
  if (!port.PortOpen(0, 12, 0x03)) {
    std::printf("WaitForText on a silent line: the port did not open\n");
    return;
  }
  skyvane::TncDialogue dialogue(port, pacer);
  const auto start = std::chrono::steady_clock::now();
  const bool found = dialogue.WaitForText(tnc::prompt);
  const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
  // The polls times their length give the nominal wait to compare with the measured one.
  std::printf("WaitForText on a silent line: gave up after %.3f s (%d polls of %llu us)%s\n",
              elapsed, skyvane::TncDialogue::PollBudget,
              static_cast<unsigned long long>(skyvane::PollPacer::EmptyPollUs),
              found ? " -- but found the text?" : "");
  // A fresh start keeps the first wait out of this figure.
  const auto reply_start = std::chrono::steady_clock::now();
  dialogue.ReadReplyLine();
  std::printf("ReadReplyLine on a silent line: gave up after %.3f s\n",
              Seconds(std::chrono::steady_clock::now() - reply_start).count());
}

}  // namespace

int main(int argc, char** argv) {
  // Only EndToEnd uses this. Text that is not a number gives 0, which puts the deadline in the
  // past at once.
  const double run_seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  PainterAlone();
  EndToEnd(run_seconds);
  SilentWait();
  return 0;
}
