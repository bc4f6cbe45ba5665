#pragma once
// The receiving end: RR to the SI, an answer to each header (RF, RT for the
// checksum mode, RE to resume, NR to refuse), the data into the sink, AF to each
// EF and AT to ET. Data past the announced size, or with a bad checksum,
// cancels; the sink keeps what it had for a later resume.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "yapp/header.hpp"
#include "yapp/session.hpp"

namespace yapp {

struct HeaderAnswer {
  enum class Action { Accept, Resume, Refuse };
  Action action = Action::Accept;
  std::uint64_t held = 0;  // Resume: the bytes already stored
  std::string reason;      // Refuse: sent in the NR
};

// Where the receiver's data goes.
class FileSink {
 public:
  virtual ~FileSink() = default;
  // A header arrived: open the file (to append from held when resuming).
  virtual HeaderAnswer Open(const FileHeader& header) = 0;
  virtual base::Status Write(std::string_view data) = 0;
  // EF: the file is whole as far as the sender knows.
  virtual base::Status Close() = 0;
  // The transfer ended with the file open: keep what is stored for a resume.
  virtual void Interrupted() = 0;
};

struct ReceiveOptions {
  // Answer RT (or RE with 'C') to a header that carries a date and time.
  bool want_checksum = true;
  Timeouts timeouts;
};

class Receiver final : public Session {
 public:
  enum class State { Init, Header, Data, Over };

  // si_seen: the SI has arrived already (an automatic start), so RR goes out at
  // once; otherwise the receiver waits for SI.
  Receiver(FileSink& sink, ReceiveOptions options, std::uint64_t now_ms, bool si_seen);

  void Poll(std::uint64_t now_ms) override;

  State Phase() const { return state_; }
  // The file under way (or the last one).
  const FileHeader& Header() const { return header_; }
  // Bytes of the file stored, counting those held before a resume.
  std::uint64_t Stored() const { return stored_; }
  std::uint64_t ResumedFrom() const { return resumed_from_; }
  int FilesDone() const { return files_done_; }

 private:
  void OnPacket(const Packet& packet, std::uint64_t now_ms) override;
  void OnEnd() override;
  void AnswerHeader(const Packet& packet, std::uint64_t now_ms);
  void TakeData(const Packet& packet, std::uint64_t now_ms);
  void Unexpected(const Packet& packet, std::uint64_t now_ms);

  FileSink& sink_;
  ReceiveOptions options_;
  State state_ = State::Init;
  FileHeader header_;
  bool file_open_ = false;
  std::uint64_t stored_ = 0;
  std::uint64_t resumed_from_ = 0;
  int files_done_ = 0;
};

}  // namespace yapp
