#pragma once
// The part every file-descriptor line shares (device, tcp, rfc2217): the reader
// thread that plays the receive interrupt, delivery to the handler under its
// lock, writes that never block, and losing the line.
//
// Writes go into an output queue that is handed to the descriptor as far as it
// takes them at once; the reader thread sends the rest when the descriptor has
// room. The transmitter counts as empty only while the queue and the device's own
// output queue (TIOCOUTQ on a tty, the unsent bytes on a socket) hold at most a
// UART FIFO's worth, so the far end's CTS is honoured within that many bytes.
//
// While the program thread waits on its Waker, the line hands its descriptor
// over: the wait watches it and reads it (Waker::drain), so an arrival wakes the
// program thread alone. The reader thread then only writes, ticks and looks for
// a lost line; it reads again while the program thread is busy for long, while
// input is held back, and under a front-end that waits on its own event loop.
// Everything said below to run on the reader thread runs, for the program
// thread's reads, on the program thread instead, never on both at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pc/clock/waker.hpp"
#include "pc/serial/serial_line.hpp"

namespace pc {

class FdLine : public SerialLine, private Waker::HandedLine {
 public:
  // Bytes that may wait to go out while the transmitter still counts as empty.
  static constexpr std::size_t fifo_bytes = 16;
  // The output queue's limit; a writer that ignores the transmitter's state loses
  // what would go beyond it, as a UART overwrites its holding register.
  static constexpr std::size_t max_queued_bytes = 64 * 1024;
  // The longest stop() waits for the queue to drain into the descriptor.
  static constexpr int stop_drain_ms = 100;

  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  std::string describe() const override { return address_; }
  void start(LineHandler& handler) override;
  // Must not be called from the handler (it joins the reader thread).
  void stop() override;
  std::uint8_t line_status() override;
  [[nodiscard]] bool lost() const override { return lost_; }

 protected:
  // The tick of a line with nothing to look at on its own: the reader sleeps until
  // the descriptor, a stop or wake_reader() calls it.
  static constexpr int no_tick = 0;

  // Takes ownership of fd.
  FdLine(std::string address, int fd, Waker& waker, bool is_socket);

  // Reader thread: bytes read from fd.
  virtual void on_data(std::span<const std::uint8_t> bytes) = 0;
  // Reader thread: how long after the last on_tick the next one is due, or
  // no_tick; asked again on every pass, so a shorter interval counts at once
  // (after wake_reader()).
  virtual int tick_interval_ms() const { return no_tick; }
  // Reader thread, when a tick is due.
  virtual void on_tick() {}
  // Reader thread, after wake_reader().
  virtual void on_wake() {}
  // From stop(), after the reader thread ended, while fd is still open and the
  // line was not lost: put back what open found.
  virtual void on_stop() {}
  // Read end of the stream (0 from read): what to tell the handler.
  virtual std::string end_of_stream_reason() const = 0;
  // Reader thread: while true, nothing more is read from fd (the kernel's
  // buffers hold it and, once full, stop the far end).
  [[nodiscard]] virtual bool input_held() const { return false; }

  void deliver_bytes(std::span<const std::uint8_t> bytes);
  // Delivers bytes in order while allowed stays true (the handler may clear it
  // on the way); returns how many were delivered.
  std::size_t deliver_bytes_while(std::span<const std::uint8_t> bytes,
                                  const std::atomic<bool>& allowed);
  void deliver_modem_status(std::uint8_t modem_status);
  // Any thread: the reader looks again at once (at the output queue, and at
  // input_held, which may have changed).
  void wake_reader();
  // Queues the bytes and hands them on as far as the descriptor takes them now;
  // any thread, never blocks. False when the line is closed or the queue full.
  bool write_all(std::span<const std::uint8_t> bytes);
  // Marks the line lost and tells the handler once (any thread but inside the handler).
  void lose(const std::string& reason);

  int fd() const { return fd_; }
  // Bytes wait to go out, or the program waits for them to drain.
  [[nodiscard]] bool output_waiting() const { return has_queued_ || drain_watch_; }
  // Derived destructors call stop() while their on_stop still exists.
  [[nodiscard]] bool stopped() const { return stopped_; }
  // Lost or stopped: nothing goes out any more.
  [[nodiscard]] bool closed() const { return lost_ || stopped_; }

 private:
  void run();
  // Program thread, from Waker::drain().
  std::size_t serve() override;
  void kick() override { wake_reader(); }
  // Holding service_mutex_: whether the waker watches the descriptor, as it should.
  void sync_watch();
  // Holding write_mutex_: hands queued bytes to the descriptor without blocking.
  void flush_queued();
  // Holding write_mutex_: bytes queued here and in the device, not yet on the wire.
  std::size_t unsent_bytes();

  std::string address_;
  int fd_;
  int stop_fd_;
  Waker& waker_;
  bool is_socket_;
  LineHandler* handler_ = nullptr;
  std::thread reader_;
  std::mutex write_mutex_;
  std::vector<std::uint8_t> queued_;  // guarded by write_mutex_
  std::atomic<bool> has_queued_{false};
  // The program found the transmitter full: the reader tells the waker once it drains.
  std::atomic<bool> drain_watch_{false};
  std::mutex stop_mutex_;
  std::atomic<bool> lost_{false};
  std::atomic<bool> stopped_{false};
  // Held around every read of fd_ and every on_data, on_tick and on_wake.
  std::mutex service_mutex_;
  bool handed_ = false;   // guarded by service_mutex_: added to the waker
  bool watched_ = false;  // guarded by service_mutex_: the waker's waits watch fd_
  bool serving_ = false;  // guarded by service_mutex_: the program thread reads
  // The reader reads for a program thread that is busy for long.
  std::atomic<bool> reader_reads_{false};
  // The program thread met the end of the stream or an error: the reader reads
  // it again and reports the loss.
  std::atomic<bool> reader_must_read_{false};
};

}  // namespace pc
