#include "kestra/comport/com_port.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/machine/machine.hpp"
#include "tests/support/fake_serial_line.hpp"
#include "tncsim/line/sim_line.hpp"

namespace {

using testing_support::FakeSerialLine;
using testing_support::LineRecord;

class ComPortTest : public ::testing::Test {
 protected:
  LineRecord& Open() {
    LineRecord& line = lines.emplace_back();
    port.OpenPortOn(std::make_unique<FakeSerialLine>(line));
    return line;
  }
  std::string Read(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count && port.CharAvailable(); ++i) {
      bytes.push_back(static_cast<char>(port.GetChar()));
    }
    return bytes;
  }
  static std::string Pattern(std::size_t count, int modulus = 251) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i % modulus));
    return bytes;
  }

  pc::VirtualClock clock;
  pc::MachineOptions options;
  pc::Machine machine{options, clock, nullptr};
  std::deque<LineRecord> lines;  // outlive the port, which closes its line last
  kestra::ComPort port{machine, machine.timing()};
};

TEST_F(ComPortTest, OpenProgramsDivisorAndLineControlFromSettings) {
  struct Case {
    std::uint16_t baud;
    std::int16_t data_bits, stop_bits, parity;
    std::uint16_t divisor;
    std::uint8_t line_control;
  };
  const std::vector<Case> cases = {
      {19200, 8, 1, 0, 6, 0x03},  {600, 8, 1, 0, 96, 0x03},  {38400, 8, 1, 0, 96, 0x03},
      {110, 8, 1, 0, 1047, 0x03}, {150, 8, 1, 0, 767, 0x03}, {4800, 8, 1, 0, 24, 0x03},
      {9600, 6, 1, 0, 12, 0x01},  {1200, 7, 2, 1, 96, 0x1E}, {2400, 8, 1, 2, 48, 0x0B},
      {300, 5, 1, 0, 384, 0x00},  {1800, 9, 3, 3, 64, 0x03}, {4800, 0, 2, -1, 24, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " baud, " << c.data_bits << " bits, stop "
                                    << c.stop_bits << ", parity " << c.parity);
    port.Settings.baud_rate = c.baud;
    port.Settings.data_bits = c.data_bits;
    port.Settings.stop_bits = c.stop_bits;
    port.Settings.parity = c.parity;
    LineRecord& line = Open();
    EXPECT_EQ(line.divisor_history, std::vector<std::uint16_t>{c.divisor});
    EXPECT_EQ(line.line_control_history, std::vector<std::uint8_t>{c.line_control});
    EXPECT_EQ(port.LineControl(), c.line_control);
    EXPECT_EQ(line.modem_control_history, (std::vector<std::uint8_t>{0x0B, 0x0B}));
    EXPECT_TRUE(line.started);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.ReceiveEnabled());
    EXPECT_FALSE(port.HeldOff());
  }
}

TEST_F(ComPortTest, RingWrapsAndKeepsOrder) {
  LineRecord& line = Open();
  // Move head and tail near the end of the ring, then across it.
  line.receive(std::string(5100, 'x'));
  ASSERT_EQ(Read(5100), std::string(5100, 'x'));
  EXPECT_FALSE(port.CharAvailable());
  const std::string across = Pattern(100);
  line.receive(across);
  EXPECT_EQ(port.UnreadCount(), 100);
  EXPECT_TRUE(port.CharAvailable());  // head is now below tail
  EXPECT_EQ(Read(100), across);
  EXPECT_FALSE(port.CharAvailable());
  EXPECT_EQ(port.UnreadCount(), 0);
}

TEST_F(ComPortTest, HoldsOffAbove4900AndReleasesBelow1000) {
  LineRecord& line = Open();
  line.receive(std::string(4900, 'a'));
  EXPECT_EQ(port.UnreadCount(), 4900);
  EXPECT_EQ(line.modem_control_history.size(), 2u);
  EXPECT_FALSE(port.HeldOff());

  line.receive("b");  // the 4901st unread byte
  EXPECT_EQ(line.modem_control_history.back(), 0x08);
  EXPECT_EQ(port.ModemControl(), 0x08);
  EXPECT_TRUE(port.HeldOff());
  EXPECT_FALSE(port.ReceiveEnabled());

  Read(4901 - 1000);
  EXPECT_EQ(port.UnreadCount(), 1000);
  EXPECT_EQ(line.modem_control_history.back(), 0x08);
  EXPECT_TRUE(port.HeldOff());

  Read(1);  // 999 left
  EXPECT_EQ(line.modem_control_history.back(), 0x0B);
  EXPECT_FALSE(port.HeldOff());
  EXPECT_TRUE(port.ReceiveEnabled());
  EXPECT_EQ(line.modem_control_history, (std::vector<std::uint8_t>{0x0B, 0x0B, 0x08, 0x0B}));

  // Further reads do not write the lines again.
  Read(10);
  EXPECT_EQ(line.modem_control_history.size(), 4u);
}

// A TNC that answers RTS at once: the reader thread refills the ring past the
// threshold as soon as the lines go up, whenever the handler lock lets it in. The
// stop it requests must not be lost, or the lines stay low for good.
TEST_F(ComPortTest, RefillDuringTheReleaseHoldsTheTncOffAgain) {
  LineRecord& line = Open();
  line.receive(std::string(4901, 'a'));
  ASSERT_TRUE(port.HeldOff());

  const std::size_t refill = 4000;
  bool armed = true;
  bool deferred = false;
  auto deliver = [&] {
    for (std::size_t i = 0; i < refill; ++i) port.on_receive('b');
  };
  line.on_modem_control = [&](std::uint8_t value) {
    if (value != kestra::ComPort::ModemControlReceiving || !armed) return;
    armed = false;
    std::thread reader([&] {
      if (line.lock->try_lock()) {
        deliver();
        line.lock->unlock();
      } else {
        deferred = true;  // it gets in once the release lets go of the lock
      }
    });
    reader.join();
  };
  Read(4901 - 999);  // the release raises the lines here
  if (deferred) {
    std::lock_guard lock(*line.lock);
    deliver();
  }
  EXPECT_EQ(port.UnreadCount(), 999 + refill);
  EXPECT_TRUE(port.HeldOff());
  EXPECT_EQ(port.ModemControl(), kestra::ComPort::ModemControlHeldOff);

  // Draining the ring again raises the lines again.
  Read(port.UnreadCount() - 999u);
  EXPECT_EQ(port.ModemControl(), kestra::ComPort::ModemControlReceiving);
  EXPECT_FALSE(port.HeldOff());
  EXPECT_TRUE(port.ReceiveEnabled());
  port.ClosePort();  // while the hook's state still exists
}

// Runs stored and taken whole stop and release the TNC at the same bytes as one
// byte at a time: the line (a pty) stops offering bytes once RTS is down.
TEST_F(ComPortTest, RunsHoldOffAndReleaseAtTheSameBytes) {
  std::vector<std::uint16_t> unread_at_write;  // outlives the lines, which write at close
  for (const std::size_t run : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{100}, std::size_t{6000}}) {
      SCOPED_TRACE(testing::Message() << "runs of " << run << ", reads of " << chunk);
      LineRecord& line = lines.emplace_back();
      line.on_modem_control = [&](std::uint8_t) { unread_at_write.push_back(port.UnreadCount()); };
      port.OpenPortOn(std::make_unique<FakeSerialLine>(line));
      unread_at_write.clear();

      const std::string sent = Pattern(6000);
      std::size_t offered = 0;
      while (offered < sent.size() && (port.ModemControl() & pc::uart::mcr_rts) != 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(sent.data()) + offered;
        offered += port.on_receive_run({bytes, std::min(run, sent.size() - offered)});
      }
      EXPECT_EQ(offered, 4901u);
      EXPECT_EQ(port.UnreadCount(), 4901);
      EXPECT_EQ(unread_at_write, std::vector<std::uint16_t>{4901});

      std::string got;
      while (got.size() < 4901) {
        const auto piece = port.PeekRun(chunk);
        ASSERT_FALSE(piece.empty());
        got.append(piece.begin(), piece.end());
        port.TakeRun(piece.size());
      }
      EXPECT_EQ(got, sent.substr(0, 4901));
      EXPECT_EQ(unread_at_write, (std::vector<std::uint16_t>{4901, 999}));
      EXPECT_EQ(port.ModemControl(), kestra::ComPort::ModemControlReceiving);
      EXPECT_TRUE(port.PeekRun(chunk).empty());
    }
  }
  port.ClosePort();  // while unread_at_write still exists
}

TEST_F(ComPortTest, HoldReceiveTakesEffectAtTheNextInterruptOfAnyKind) {
  struct Case {
    const char* name;
    bool byte_interrupt;
  };
  for (const Case& c : {Case{"received byte", true}, Case{"modem status", false}}) {
    SCOPED_TRACE(c.name);
    LineRecord& line = Open();
    port.HoldReceive();
    EXPECT_FALSE(port.ReceiveEnabled());
    EXPECT_EQ(line.modem_control_history, (std::vector<std::uint8_t>{0x0B, 0x0B}));
    EXPECT_EQ(port.ModemControl(), 0x0B);

    if (c.byte_interrupt) {
      line.receive("z");
    } else {
      line.change_modem_status();
    }
    EXPECT_EQ(line.modem_control_history.back(), 0x08);
    EXPECT_TRUE(port.HeldOff());

    // The TNC must not stay held off once the ring is drained: by reading the last
    // byte, or by discarding the ring when nothing is there to read.
    if (c.byte_interrupt) {
      EXPECT_EQ(port.GetChar(), 'z');
    } else {
      port.FlushReceive();
    }
    EXPECT_EQ(line.modem_control_history.back(), 0x0B);
    EXPECT_FALSE(port.HeldOff());
    EXPECT_TRUE(port.ReceiveEnabled());
  }
}

TEST_F(ComPortTest, AHoldOffFromAStatusInterruptEndsWhenTheRingIsFoundEmpty) {
  LineRecord& line = Open();
  line.receive("ab");
  EXPECT_EQ(Read(2), "ab");
  port.HoldReceive();
  line.change_modem_status();
  EXPECT_TRUE(port.HeldOff());
  EXPECT_FALSE(port.CharAvailable());
  EXPECT_FALSE(port.HeldOff());
  EXPECT_EQ(line.modem_control_history.back(), 0x0B);
  // With bytes waiting the hold-off stays until they are read.
  port.HoldReceive();
  line.receive("c");
  EXPECT_TRUE(port.CharAvailable());
  EXPECT_TRUE(port.HeldOff());
  EXPECT_EQ(Read(1), "c");
  EXPECT_FALSE(port.HeldOff());
}

TEST_F(ComPortTest, FlushDiscardsUnreadAndReceivingGoesOn) {
  LineRecord& line = Open();
  line.receive("abc");
  EXPECT_EQ(Read(1), "a");
  line.receive("defgh");
  port.FlushReceive();
  EXPECT_FALSE(port.CharAvailable());
  EXPECT_EQ(port.UnreadCount(), 0);
  line.receive("ij");
  EXPECT_EQ(port.UnreadCount(), 2);
  EXPECT_EQ(Read(10), "ij");
}

TEST_F(ComPortTest, FullRingDropsNewBytesAndCountStaysTrue) {
  LineRecord& line = Open();
  // A TNC that ignores RTS: more than the ring can hold arrives unread.
  const std::string sent = Pattern(5300);
  line.receive(sent);
  EXPECT_EQ(port.UnreadCount(), kestra::ComPort::RingSize - 1);
  EXPECT_TRUE(port.CharAvailable());
  EXPECT_EQ(Read(6000), sent.substr(0, kestra::ComPort::RingSize - 1));
  EXPECT_EQ(port.UnreadCount(), 0);
  // An empty ring gives nothing and the count does not go below zero.
  EXPECT_EQ(port.GetChar(), 0);
  EXPECT_EQ(port.UnreadCount(), 0);
  EXPECT_FALSE(port.CharAvailable());
  line.receive("ok");
  EXPECT_EQ(Read(10), "ok");
}

TEST_F(ComPortTest, SendsWhenClearAndBreaksFor50Milliseconds) {
  port.Settings.data_bits = 7;
  port.Settings.parity = 1;
  LineRecord& line = Open();
  port.PutChar(0x03);
  port.SendString("CONV\r");
  port.SendString("");
  port.WriteByte('!');
  EXPECT_EQ(line.written,
            "\x03"
            "CONV\r!");
  EXPECT_TRUE(port.CtsReady());
  EXPECT_TRUE(port.TransmitterReady());
  line.cts = false;
  line.transmitter_empty = false;
  EXPECT_FALSE(port.CtsReady());
  EXPECT_FALSE(port.TransmitterReady());

  const std::uint64_t before_us = clock.now_us();
  port.SendBreak();
  EXPECT_EQ(clock.now_us() - before_us, 50'000u);
  EXPECT_EQ(line.line_control_history, (std::vector<std::uint8_t>{0x1A, 0x5A, 0x1A}));
}

TEST_F(ComPortTest, CloseDropsTheLinesAndReopenStartsEmpty) {
  LineRecord& line = Open();
  line.receive("left over");
  port.ClosePort();
  EXPECT_EQ(line.modem_control_history.back(), 0x00);
  EXPECT_TRUE(line.stopped);
  EXPECT_FALSE(port.IsOpen());
  port.ClosePort();  // a second close changes nothing

  LineRecord& again = Open();
  EXPECT_FALSE(port.CharAvailable());
  again.receive("new");
  EXPECT_EQ(Read(10), "new");
}

TEST_F(ComPortTest, LostLineSendsNothingUntilItIsBack) {
  LineRecord& line = Open();
  line.receive("before");
  line.lose("adapter unplugged");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.OpenError(), "adapter unplugged");
  // What came before the loss can still be read.
  EXPECT_EQ(Read(10), "before");

  const std::size_t modem_writes = line.modem_control_history.size();
  port.PutChar('x');
  port.SendString("lost");
  port.WriteByte('y');
  port.SendBreak();
  port.FlushReceive();
  EXPECT_FALSE(port.CtsReady());
  EXPECT_FALSE(port.TransmitterReady());
  EXPECT_EQ(line.written, "");
  EXPECT_EQ(line.modem_control_history.size(), modem_writes);
  EXPECT_EQ(port.OpenError(), "adapter unplugged");

  // The line keeps trying by itself; once it is back the port is open again,
  // with the lines as the port's state wants them.
  line.come_back();
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(line.modem_control_history.back(), kestra::ComPort::ModemControlReceiving);
  port.PutChar('z');
  EXPECT_EQ(line.written, "z");
  line.receive("after");
  EXPECT_EQ(Read(10), "after");
  port.ClosePort();
  EXPECT_TRUE(line.stopped);
}

TEST_F(ComPortTest, AHoldOffReleasedWhileTheLineWasAwayReachesItWhenItIsBack) {
  LineRecord& line = Open();
  line.receive(Pattern(4901));
  ASSERT_EQ(line.modem_control_history.back(), kestra::ComPort::ModemControlHeldOff);
  line.lose("server restarted");
  EXPECT_EQ(Read(5000).size(), 4901u);  // drained while away: released, unheard
  EXPECT_FALSE(port.HeldOff());
  line.come_back();
  EXPECT_EQ(line.modem_control_history.back(), kestra::ComPort::ModemControlReceiving);
}

TEST_F(ComPortTest, MissingDeviceIsReportedAndTheProgramRunsOn) {
  pc::MachineOptions missing;
  missing.com_addresses[2] = "/nonexistent/ttyKESTRA";
  pc::Machine dead_machine(missing, clock, nullptr);
  kestra::ComPort dead(dead_machine, dead_machine.timing());
  dead.OpenPort();  // COM3 by default
  EXPECT_FALSE(dead.IsOpen());
  EXPECT_FALSE(dead.OpenError().empty());
  EXPECT_FALSE(dead.CharAvailable());
  EXPECT_FALSE(dead.CtsReady());
  EXPECT_FALSE(dead.TransmitterReady());
  dead.PutChar('x');
  dead.SendString("typed into nothing");
  dead.SendBreak();
  dead.HoldReceive();
  dead.FlushReceive();
  dead.ClosePort();
  EXPECT_FALSE(dead.CharAvailable());
}

}  // namespace

// The built-in TNC on its own reader thread: the prompt comes back through the ring.
TEST(ComPortOnSimulator, CommandPromptArrivesThroughTheReaderThread) {
  pc::RealClock clock;
  pc::MachineOptions options;
  options.sim_line = tncsim::make_sim_line;
  pc::Machine machine(options, clock, nullptr);
  kestra::ComPort port(machine, machine.timing());
  port.Settings.baud_rate = 9600;
  port.OpenPort();
  ASSERT_TRUE(port.IsOpen()) << port.OpenError();
  port.SendString("\x03\r");
  std::string received;
  const std::uint64_t deadline_us = clock.now_us() + 5'000'000;
  while (received.find("cmd:") == std::string::npos && clock.now_us() < deadline_us) {
    const bool found = port.CharAvailable();
    if (found) received.push_back(static_cast<char>(port.GetChar()));
    machine.poll(found);
  }
  EXPECT_NE(received.find("cmd:"), std::string::npos) << received;
  port.ClosePort();
  EXPECT_FALSE(port.IsOpen());
}
