#pragma once
// The automatic station's YAPP side: it takes a file sent to it (an SI in
// converse mode) into its directory by the names kestra stores (NAME.part until
// whole, never over a file that is there, a .part resumed), and sends one of its
// files when asked with "YGET NAME". Options make it answer plainly instead of
// with checksums, refuse, or break off a file it takes at a given length, so the
// part it keeps can be resumed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "yapp/session.hpp"

namespace tncsim {

struct YappStationOptions {
  bool plain = false;          // answer RF, never RT
  bool refuse = false;         // answer every header with NR
  std::uint64_t break_at = 0;  // cancel a file it takes once it holds this much (0: never)
};

// The name a "YGET" line asks for; nullopt for a line that is no YGET command.
std::optional<std::string> yget_command_name(std::string_view line);

class YappStation {
 public:
  YappStation(std::string dir, YappStationOptions options,
              std::function<void(const std::string&)> report);
  ~YappStation();

  // An SI has arrived: the receiver answers RR at once.
  void start_receiving(std::uint64_t now_ms);
  // Sends the file of that name from its directory; false when there is none.
  [[nodiscard]] bool start_sending(std::string_view name, std::uint64_t now_ms);
  [[nodiscard]] bool active() const { return session_ != nullptr; }
  void receive(std::uint8_t byte, std::uint64_t now_ms);
  void advance(std::uint64_t now_ms);
  [[nodiscard]] bool has_output() const { return session_ != nullptr && session_->HasOutput(); }
  std::string take_output();
  void reset();

  int files_stored() const { return stored_; }

 private:
  class Sink;
  class Source;
  void finish();

  std::string dir_;
  YappStationOptions options_;
  std::function<void(const std::string&)> report_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<yapp::Session> session_;
  std::string last_output_;
  int stored_ = 0;
};

}  // namespace tncsim
