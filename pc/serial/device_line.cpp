#include "pc/serial/device_line.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "pc/serial/fd_line.hpp"
#include "pc/serial/line_settings.hpp"
#include "pc/serial/modem_watch.hpp"
#include "pc/serial/port_restore.hpp"
#include "pc/serial/pty_guard.hpp"
#include "pc/serial/tty_settings.hpp"
#include "pc/serial/uucp_lock.hpp"

namespace pc {

namespace {

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint8_t modem_status_from_bits(int bits) {
  std::uint8_t status = 0;
  if ((bits & TIOCM_CTS) != 0) status |= uart::msr_cts;
  if ((bits & TIOCM_DSR) != 0) status |= uart::msr_dsr;
  if ((bits & TIOCM_RNG) != 0) status |= uart::msr_ri;
  if ((bits & TIOCM_CAR) != 0) status |= uart::msr_dcd;
  return status;
}

// Raises and lowers DTR and RTS as their bits in wanted say.
void drive_dtr_rts(int fd, int wanted) {
  int on = wanted & (TIOCM_DTR | TIOCM_RTS);
  int off = ~wanted & (TIOCM_DTR | TIOCM_RTS);
  if (on != 0) ioctl(fd, TIOCMBIS, &on);
  if (off != 0) ioctl(fd, TIOCMBIC, &off);
}

class DeviceLine final : public FdLine {
 public:
  DeviceLine(const std::string& path, int fd, Waker& waker, const tty::Saved& saved,
             bool has_modem_lines, int saved_modem_bits, std::unique_ptr<UucpLock> lock)
      : FdLine(path, fd, waker, false),
        saved_(saved),
        has_modem_lines_(has_modem_lines),
        saved_modem_bits_(saved_modem_bits),
        lock_(std::move(lock)),
        restore_entry_(
            port_restore::add(fd, saved, has_modem_lines, saved_modem_bits, lock_->path())) {
    if (has_modem_lines_) last_status_ = read_modem_status();
  }
  ~DeviceLine() override {
    stop();
    // Lost or put back: a signal from now on has nothing to do here.
    port_restore::remove(restore_entry_);
  }

  void set_line_control(std::uint8_t line_control) override {
    std::lock_guard lock(settings_mutex_);
    LineSettings next = settings_;
    apply_line_control(line_control, next);
    if (next != settings_) {
      settings_ = next;
      tty::apply_raw(fd(), settings_);
    }
    const bool break_on = (line_control & uart::lcr_break) != 0;
    if (break_on != break_on_) {
      break_on_ = break_on;
      ioctl(fd(), break_on ? TIOCSBRK : TIOCCBRK);
    }
  }

  void set_divisor(std::uint16_t divisor) override {
    const auto baud = baud_from_divisor(divisor);
    if (!baud) return;
    std::lock_guard lock(settings_mutex_);
    if (*baud == settings_.baud) return;
    settings_.baud = *baud;
    tty::apply_raw(fd(), settings_);
  }

  void set_modem_control(std::uint8_t modem_control) override {
    const bool rts_on = (modem_control & uart::mcr_rts) != 0;
    const bool was_on = rts_on_.exchange(rts_on);
    const bool raised = rts_on && !was_on;
    // Without modem lines the reader holds the far end back itself: it goes on at once.
    if (raised && !has_modem_lines_) wake_reader();
    if (!has_modem_lines_ || closed()) return;
    drive_dtr_rts(fd(), ((modem_control & uart::mcr_dtr) != 0 ? TIOCM_DTR : 0) |
                            ((modem_control & uart::mcr_rts) != 0 ? TIOCM_RTS : 0));
  }

  std::uint8_t modem_status() override {
    if (closed()) return 0;
    // A pty has no modem lines: the far end is always ready.
    if (!has_modem_lines_) return uart::msr_cts | uart::msr_dsr;
    const std::uint8_t status = read_modem_status();
    // A program that finds CTS off waits for it: the reader looks at the lines
    // quickly from now on, so it is woken soon after CTS returns.
    if (modem_watch_.program_read(steady_ms(), (status & uart::msr_cts) != 0)) wake_reader();
    return status;
  }

  void write_byte(std::uint8_t byte) override { write_all({&byte, 1}); }

  void apply_initial() {
    std::lock_guard lock(settings_mutex_);
    tty::apply_raw(fd(), settings_);
    tty::flush_input(fd());
  }

 private:
  std::uint8_t read_modem_status() {
    int bits = 0;
    if (ioctl(fd(), TIOCMGET, &bits) != 0) return last_status_;
    return modem_status_from_bits(bits);
  }

  void on_data(std::span<const std::uint8_t> bytes) override {
    if (has_modem_lines_) {
      deliver_bytes(bytes);
      return;
    }
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    deliver_held();
  }

  // Without modem lines (a pty) RTS cannot reach the far end, so the line
  // itself stops taking bytes while the program holds RTS low, as a TNC
  // would stop sending; the kernel's buffers then hold the far end back.
  bool input_held() const override { return !has_modem_lines_ && (!rts_on_ || !held_.empty()); }

  void deliver_held() {
    const std::size_t delivered = deliver_bytes_while(held_, rts_on_);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(delivered));
  }

  void on_wake() override {
    if (rts_on_ && !held_.empty()) deliver_held();
  }

  int tick_interval_ms() const override {
    return has_modem_lines_ ? modem_watch_.interval_ms(steady_ms(), output_waiting()) : no_tick;
  }

  void on_tick() override {
    int bits = 0;
    if (ioctl(fd(), TIOCMGET, &bits) != 0) {
      if (errno == EIO || errno == ENODEV || errno == ENXIO) lose(std::strerror(errno));
      return;
    }
    const std::uint8_t status = modem_status_from_bits(bits);
    if (status != last_status_) {
      last_status_ = status;
      deliver_modem_status(status);
    }
  }

  void on_stop() override {
    std::lock_guard lock(settings_mutex_);
    if (break_on_) ioctl(fd(), TIOCCBRK);
    if (has_modem_lines_) drive_dtr_rts(fd(), saved_modem_bits_);
    tty::restore(fd(), saved_);
    port_restore::remove(restore_entry_);
  }

  std::string end_of_stream_reason() const override { return "device closed"; }

  const tty::Saved saved_;
  const bool has_modem_lines_;
  const int saved_modem_bits_;
  const std::unique_ptr<UucpLock> lock_;  // removed with the line
  const int restore_entry_;
  std::mutex settings_mutex_;
  LineSettings settings_;
  bool break_on_ = false;
  std::atomic<std::uint8_t> last_status_{0};
  ModemWatch modem_watch_;
  // Until the program says otherwise the far end may send.
  std::atomic<bool> rts_on_{true};
  // Reader thread only: read while RTS was low, delivered once it is up again.
  std::vector<std::uint8_t> held_;
};

// The group that may open the device, by name ("dialout"), for the advice.
std::string device_group(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "dialout";
  group entry{};
  group* found = nullptr;
  char buffer[1024];
  if (getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
      info.st_gid == 0) {
    return "dialout";
  }
  return found->gr_name;
}

SerialOpenResult open_failed(const std::string& path, int error) {
  if (error == EACCES || error == EPERM) {
    const std::string group_name = device_group(path);
    return {nullptr,
            path + ": " + std::strerror(error) + "\nMembers of the group " + group_name +
                " may use it: sudo usermod -aG " + group_name + " $USER, then log in again.",
            OpenFailure::no_access};
  }
  return {nullptr, path + ": " + std::strerror(error), OpenFailure::unavailable};
}

SerialOpenResult in_use(const std::string& path) {
  return {nullptr, path + " is in use by another program", OpenFailure::in_use};
}

}  // namespace

SerialOpenResult open_device_line(const std::string& path, Waker& waker,
                                  const DeviceOpenOptions& options) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return open_failed(path, errno);
  if (options.vet) {
    SerialOpenResult refused = options.vet(fd);
    if (!refused.error.empty()) {
      close(fd);
      return refused;
    }
  }
  tty::Saved saved;
  if (const int error = tty::save(fd, saved); error != 0) {
    close(fd);
    if (error == ENOTTY) return {nullptr, path + ": not a serial device", OpenFailure::unusable};
    return open_failed(path, error);
  }
  // Two programs on one device would split its bytes between them.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return in_use(path);
  }
  auto lock = std::make_unique<UucpLock>();
  if (lock->acquire(path, options.lock_dirs) == UucpLock::Outcome::in_use) {
    close(fd);
    return in_use(path);
  }
  int modem_bits = 0;
  const bool has_modem_lines = ioctl(fd, TIOCMGET, &modem_bits) == 0;
  auto line = std::make_unique<DeviceLine>(path, fd, waker, saved, has_modem_lines, modem_bits,
                                           std::move(lock));
  line->apply_initial();
  return {std::move(line), {}};
}

LineOpener device_line_opener(std::string path, Waker& waker, DeviceOpenOptions options) {
  auto guard = std::make_shared<PtyGuard>(path);
  options.vet = [guard](int fd) { return guard->vet(fd); };
  // Tries come one after the other (the first, then the retry thread's).
  return [path = std::move(path), &waker, options = std::move(options), guard](int) {
    SerialOpenResult opened = open_device_line(path, waker, options);
    if (opened.line) {
      guard->taken();
    } else {
      guard->open_failed();
    }
    return opened;
  };
}

}  // namespace pc
