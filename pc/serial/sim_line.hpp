#pragma once
// The "sim" serial backend: a line to TNC 0 of a simulator of its own, whose
// second TNC (MYCALL "N0CALL-2") answers every line it is sent, so CONNECT
// and converse work without a radio.

#include <memory>

#include "pc/serial/serial_line.hpp"

namespace pc {

class Clock;
class Waker;

std::unique_ptr<SerialLine> make_sim_line(Clock& clock, Waker& waker);

}  // namespace pc
