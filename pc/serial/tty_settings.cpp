// termios2 with BOTHER; keep <termios.h> out of this file.
#include "pc/serial/tty_settings.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace pc::tty {

namespace {

// save() and restore() copy a whole termios2 through Saved::bytes, and would run past its end if
// it were smaller.
static_assert(sizeof(termios2) <= sizeof(Saved::bytes));

struct StandardRate {
  std::uint32_t baud;
  unsigned int code;
};
constexpr StandardRate standard_rates[] = {
    {50, B50},       {75, B75},        {110, B110},   {134, B134},     {150, B150},
    {200, B200},     {300, B300},      {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},    {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}};

int ioctl_result(int result) {
  // errno is read only on failure, since a successful call may leave an older value in it.
  return result == 0 ? 0 : errno;
}

}  // namespace

int save(int fd, Saved& saved) {
  termios2 attributes{};
  if (ioctl(fd, TCGETS2, &attributes) != 0) return errno;
  std::memcpy(saved.bytes.data(), &attributes, sizeof attributes);
  return 0;
}

// saved must come from a successful save(); a default Saved would be written out as all-zero
// attributes.
int restore(int fd, const Saved& saved) {
  termios2 attributes{};
  std::memcpy(&attributes, saved.bytes.data(), sizeof attributes);
  return ioctl_result(ioctl(fd, TCSETS2, &attributes));
}

// Edits the current attributes instead of building new ones, so flags not named here keep their
// values.
int apply_raw(int fd, const LineSettings& settings) {
  termios2 attributes{};
  if (ioctl(fd, TCGETS2, &attributes) != 0) return errno;
  attributes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF | IXANY | INPCK);
  attributes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // These fields are cleared before new bits are ORed in; CS5, for example, is 0 and could not
  // replace an older size by itself.
  attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS |
                                               CBAUD | (CBAUD << IBSHIFT));
  attributes.c_cflag |= CREAD | CLOCAL;
  switch (settings.data_bits) {
    case 5:
      attributes.c_cflag |= CS5;
      break;
    case 6:
      attributes.c_cflag |= CS6;
      break;
    case 7:
      attributes.c_cflag |= CS7;
      break;
    // Any other count is treated as 8.
    default:
      attributes.c_cflag |= CS8;
      break;
  }
  if (settings.stop_bits == 2) attributes.c_cflag |= CSTOPB;
  switch (settings.parity) {
    case Parity::none:
      break;
    case Parity::odd:
      attributes.c_cflag |= PARENB | PARODD;
      break;
    case Parity::even:
      attributes.c_cflag |= PARENB;
      break;
    // With CMSPAR the parity bit is constant: 1 with PARODD (mark), 0 without it (space).
    case Parity::mark:
      attributes.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::space:
      attributes.c_cflag |= PARENB | CMSPAR;
      break;
  }
  // A rate in the table uses its own code, so 9600 gives B9600; another one, say 7200, keeps
  // BOTHER and is taken from c_ospeed.
  unsigned int code = BOTHER;
  for (const StandardRate& rate : standard_rates) {
    if (rate.baud == settings.baud) code = rate.code;
  }
  // The input rate follows the output rate (input code 0).
  attributes.c_cflag |= code;
  attributes.c_ospeed = settings.baud;
  attributes.c_ispeed = settings.baud;
  // A blocking read returns as soon as one byte is there, with no timer.
  attributes.c_cc[VMIN] = 1;
  attributes.c_cc[VTIME] = 0;
  return ioctl_result(ioctl(fd, TCSETS2, &attributes));
}

int flush_input(int fd) {
  return ioctl_result(ioctl(fd, TCFLSH, TCIFLUSH));
}

std::optional<std::uint32_t> output_baud(int fd) {
  termios2 attributes{};
  if (ioctl(fd, TCGETS2, &attributes) != 0) return std::nullopt;
  const unsigned int code = attributes.c_cflag & CBAUD;
  // With BOTHER the rate itself is in c_ospeed. A code that is not in the table, such as B0, gives
  // nullopt.
  if (code == BOTHER) return attributes.c_ospeed;
  for (const StandardRate& rate : standard_rates) {
    if (rate.code == code) return rate.baud;
  }
  return std::nullopt;
}

}  // namespace pc::tty
