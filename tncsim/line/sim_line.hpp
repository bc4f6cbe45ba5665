#pragma once
// The "sim" serial backend: a line to TNC 0 of a simulator of its own, whose
// second TNC (MYCALL "N0CALL-2") answers every line it is sent, so CONNECT
// and converse work without a radio.

#include <memory>

#include "pc/serial/serial_line.hpp"

namespace pc {
class Clock;
class Waker;
}  // namespace pc

namespace tncsim {

std::unique_ptr<pc::SerialLine> make_sim_line(pc::Clock& clock, pc::Waker& waker);

}  // namespace tncsim
