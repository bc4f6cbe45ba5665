/*
 * Chooses the polling interval from the output state and the time CTS was last read off.
 */
#include "pc/serial/modem_watch.hpp"

namespace pc {

bool ModemWatch::program_read(std::int64_t now_ms, bool cts_on) {
  if (cts_on) return false;
  // The exchange makes only the first read of a wait return true.
  const std::int64_t before = cts_off_read_ms_.exchange(now_ms);
  return now_ms - before >= wait_lasts_ms;
}

bool ModemWatch::waiting_for_cts(std::int64_t now_ms) const {
  return now_ms - cts_off_read_ms_.load() < wait_lasts_ms;
}

int ModemWatch::interval_ms(std::int64_t now_ms, bool output_waiting) const {
  return output_waiting || waiting_for_cts(now_ms) ? quick_ms : slow_ms;
}

}  // namespace pc
