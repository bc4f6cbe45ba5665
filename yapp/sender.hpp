#pragma once
// The sending end: SI until an answer, the header, the data back to back, EF and
// ET. The checksum mode is offered by sending the file's date and time and used
// when the receiver answers RT (or RE with 'C'); RE moves the start of the data
// to the length the receiver holds.

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "yapp/header.hpp"
#include "yapp/session.hpp"

namespace yapp {

// Where the sender's data comes from.
class FileSource {
 public:
  virtual ~FileSource() = default;
  // Up to into.size() bytes from offset; fewer only at the end of the file.
  virtual base::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> into) = 0;
};

struct SendOptions {
  // Send the date and time, which offers the checksum mode.
  bool offer_checksum = true;
  // Data bytes a DT carries, 1 to 256.
  std::size_t data_bytes = 250;
  Timeouts timeouts;
};

class Sender final : public Session {
 public:
  enum class State { Init, Header, Data, EndOfFile, EndOfTransmission, Over };

  // Sends the first SI at once.
  Sender(FileHeader header, FileSource& source, SendOptions options, std::uint64_t now_ms);

  void Poll(std::uint64_t now_ms) override;

  State Phase() const { return state_; }
  const FileHeader& Header() const { return header_; }
  // The file position of the next data byte.
  std::uint64_t Position() const { return position_; }
  // Where the data began: the length the receiver held, or 0.
  std::uint64_t ResumedFrom() const { return resumed_from_; }

 private:
  void OnPacket(const Packet& packet, std::uint64_t now_ms) override;
  void OnEnd() override { state_ = State::Over; }
  void StartData(std::uint64_t now_ms, bool checksum);
  void SendNextData(std::uint64_t now_ms);
  void Unexpected(const Packet& packet, std::uint64_t now_ms);

  FileHeader header_;
  FileSource& source_;
  SendOptions options_;
  State state_ = State::Init;
  int si_sent_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t resumed_from_ = 0;
};

}  // namespace yapp
