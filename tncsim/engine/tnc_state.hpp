#pragma once
// Everything one simulated TNC holds: its mode, the line being typed, its
// buffers toward the air and toward the computer, and its serial line state.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tncsim/engine/command_parser.hpp"
#include "tncsim/engine/escape_detector.hpp"
#include "tncsim/engine/outside_link.hpp"
#include "tncsim/engine/simulator_options.hpp"

namespace tncsim {

enum class TncMode { command, converse, transparent, wefax };

struct TncState {
  std::string mycall;
  TncMode mode = TncMode::command;
  MaxUsers maxusers;

  std::string command_line;         // typed in command mode, capped
  std::string converse_line;        // typed in converse mode, sent at a carriage return
  std::deque<std::uint8_t> air_tx;  // waiting for the air
  std::deque<std::uint8_t> out;     // toward the computer
  std::size_t paced = 0;            // bytes of out already on the line (baud set)
  std::size_t wefax_tail = 0;       // scan bytes at the end of out
  std::size_t wefax_row = 0;
  std::deque<ScanLine> wefax_live_lines;  // received, not yet in out

  std::uint32_t baud = 0;         // bits a second toward the computer, 0 unlimited
  std::uint64_t pace_credit = 0;  // in bit-microseconds
  std::uint64_t air_credit = 0;   // in byte-microseconds

  bool rts = true;
  bool dtr = true;
  bool line_break = false;
  bool cts_held_low = false;
  bool remote_echo = false;
  bool command_echo = false;

  std::size_t air_frame_left = 0;     // bytes of the frame on the air still to arrive
  int air_retries = 0;                // failed sends of the frame in a row
  std::uint64_t air_retry_at_us = 0;  // when a lost frame goes out again

  int peer = -1;  // the connected TNC
  bool disconnect_pending = false;

  // Set when an outside AX.25 stack carries this TNC's link (peer stays -1).
  bool outside = false;
  LinkState link = LinkState::down;
  std::string remote_call;
  bool link_busy = false;  // the stack holds as many frames as it should
  int paclen = default_packet_bytes;
  std::uint64_t air_last_us = 0;  // when the newest byte for the air left the computer
  std::vector<LinkRequest> link_requests;

  EscapeDetector escape;
};

}  // namespace tncsim
