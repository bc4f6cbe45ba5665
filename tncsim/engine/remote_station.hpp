#pragma once
// An automatic station on the air, reached by connecting to its call: it answers
// a picture request as a receiving kestra would and stores the picture in its
// directory, and sends its own picture as a sending kestra would when the
// connected station types "SEND" in converse mode ("SEND NAME" announces it under
// NAME, any bytes at all, so a receiver can be tried with hostile names). It
// speaks YAPP too (yapp_station.hpp): a file sent to it is stored, and "YGET NAME"
// makes it send one. It speaks to the air only; its TNC's mode switches happen
// in no time.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tnc/transfer/block_frame.hpp"
#include "tncsim/engine/yapp_station.hpp"

namespace tncsim {

struct StationOptions {
  std::string call;       // empty: no station on the air
  std::string store_dir;  // where received pictures go (empty: the current directory)
  // What it sends: 16384 bytes of a picture file (empty: a built-in pattern).
  std::string picture;
  std::string picture_name = "STATION.PIC";
  YappStationOptions yapp;
  // Told what a sending kestra would show: the answer its request got, one line
  // with a backslash doubled and every byte outside printable ASCII as \xHH. The
  // tncsim program prints it.
  std::function<void(const std::string&)> report;
};

// The name a "SEND" line asks for: the picture's own name for "SEND" alone, the
// rest of the line after "SEND " otherwise, where \xHH stands for the byte HH and
// a name in double quotes is taken between them (so "" is the empty name).
// nullopt for a line that is no SEND command.
std::optional<std::string> send_command_name(std::string_view line, std::string_view own_name);

class RemoteStation {
 public:
  // Pauses as a kestra makes them, in microseconds.
  static constexpr std::uint64_t switch_us = 1'500'000;  // to transparent mode
  // A kestra's way back to converse mode (silence, escape, the TNC's guard time,
  // CONV and its pauses) with room to spare: the sender empties its ring at the
  // end of its own, and closing lines that came earlier would be lost there.
  static constexpr std::uint64_t closing_us = 14'000'000;
  static constexpr std::size_t air_ahead = 512;  // bytes queued ahead while sending

  explicit RemoteStation(StationOptions options);

  // A byte from the connected station.
  void receive(std::uint8_t byte, std::uint64_t now_us);
  // Moves its timers on; air_queued: its bytes still waiting for the air.
  void advance(std::uint64_t now_us, std::size_t air_queued);
  // Bytes for the air, taken.
  std::string take_output();
  // A timer runs or a picture is going out.
  [[nodiscard]] bool busy() const { return state_ != State::idle || yapp_.active(); }
  // The connection ended: everything under way is dropped.
  void reset();

  const StationOptions& options() const { return options_; }
  int yapp_files_stored() const { return yapp_.files_stored(); }

 private:
  enum class State { idle, receiving, closing, awaiting_reply, switching, sending };

  void line_received(const std::string& line, std::uint64_t now_us);
  void request(const std::string& line, std::uint64_t now_us);
  void block_received(std::uint64_t now_us);
  void finish_receiving(bool aborted, std::uint64_t now_us);
  void send_line(std::string_view text);
  void send_control(std::string_view text);
  [[nodiscard]] bool store();

  StationOptions options_;
  State state_ = State::idle;
  std::string announced_;  // the name of the request awaiting its answer
  std::string line_;
  std::string watch_;
  std::uint64_t due_us_ = 0;
  // Receiving.
  tnc::transfer::BlockReader reader_;
  std::string name_;
  int blocks_expected_ = 0;
  int blocks_ = 0;
  std::string stream_;
  bool aborted_ = false;
  // Sending.
  std::string frames_;
  std::size_t sent_ = 0;
  std::string output_;
  YappStation yapp_;
  std::uint8_t last_byte_ = 0;
};

}  // namespace tncsim
