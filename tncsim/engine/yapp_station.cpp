/*
 * Runs one YAPP file transfer at a time for a station, in either direction, between a session that
 * speaks the protocol and a directory on disk. Starting a transfer drops the one under way and
 * builds a session on a Sink, which writes files, or on a Source, which reads them. Bytes and
 * clock ticks are then fed to that session, and its answers are collected by take_output. Once a
 * feed or a tick leaves it finished, the outcome is reported, stored files are counted and all
 * three objects are released.
 */
#include "tncsim/engine/yapp_station.hpp"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tnc/transfer/yapp_name.hpp"
#include "yapp/receiver.hpp"
#include "yapp/sender.hpp"

namespace tncsim {

namespace fs = std::filesystem;

namespace {
// Looks at the entry itself without following a symbolic link, so a link whose target is gone
// still counts as there.
bool exists_entry(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}
}  // namespace

std::optional<std::string> yget_command_name(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  constexpr std::string_view command = "YGET ";
  // Trailing blanks are already gone, so "YGET " alone is four characters by now and fails here; a
  // name that is returned is never empty. "yget  A.TXT" followed by a carriage return gives
  // "A.TXT".
  if (line.size() <= command.size()) return std::nullopt;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != command[i]) return std::nullopt;
  }
  line.remove_prefix(command.size());
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return std::string(line);
}

class YappStation::Sink final : public yapp::FileSink {
 public:
  // Holds the station's options by reference, so a Sink must not outlive the YappStation that owns
  // it.
  Sink(const fs::path& dir, const YappStationOptions& options) : dir_(dir), options_(options) {}

  yapp::HeaderAnswer Open(const yapp::FileHeader& header) override {
    using Action = yapp::HeaderAnswer::Action;
    header_ = header;
    written_ = 0;
    if (options_.refuse) return {Action::Refuse, 0, "Not taking files"};
    const std::optional<std::string> name = tnc::transfer::YappStorableName(header.name);
    if (!name) return {Action::Refuse, 0, "Bad file name"};
    name_ = *name;
    if (exists_entry(dir_ / name_)) return {Action::Refuse, 0, "File exists"};
    const fs::path part = dir_ / (name_ + ".part");
    std::error_code error;
    if (exists_entry(part)) {
      if (!fs::is_regular_file(fs::symlink_status(part, error))) {
        return {Action::Refuse, 0, "Cannot resume"};
      }
      written_ = fs::file_size(part, error);
      // A part as long as the announced file still passes and resumes with nothing left to write.
      // With 500 bytes held, a header announcing 400 is refused.
      if (error || written_ > header.size)
        return {Action::Refuse, 0, "A longer part of it is here"};
      out_.open(part, std::ios::binary | std::ios::app);
      if (!out_) return {Action::Refuse, 0, "Cannot resume"};
      return {Action::Resume, written_, {}};
    }
    out_.open(part, std::ios::binary | std::ios::trunc);
    if (!out_) return {Action::Refuse, 0, "Cannot create the file"};
    return {Action::Accept, 0, {}};
  }

  base::Status Write(std::string_view data) override {
    std::size_t n = data.size();
    // Breaks only when this write reaches the limit from below. With break_at 1000 and 900 bytes
    // held, a block of 256 is cut to 100 and the write fails; the resumed transfer starts at 1000,
    // so it no longer breaks. A limit of 0 never holds.
    const bool breaking = options_.break_at > written_ && written_ + n >= options_.break_at;
    if (breaking) n = static_cast<std::size_t>(options_.break_at - written_);
    out_.write(data.data(), static_cast<std::streamsize>(n));
    written_ += n;
    if (!out_) return base::fail("cannot write " + name_);
    if (breaking) return base::fail("Holding " + std::to_string(written_) + " bytes for a resume");
    return {};
  }

  base::Status Close() override {
    out_.close();
    // Closing flushes the stream, so a full disk may show only now; the length must also match the
    // header before the file gets its final name.
    if (!out_ || written_ != header_.size) return base::fail("The file came short");
    std::error_code error;
    const fs::path part = dir_ / (name_ + ".part");
    // A hard link never replaces a file that appeared meanwhile.
    fs::create_hard_link(part, dir_ / name_, error);
    if (error) return base::fail("Cannot store " + name_);
    fs::remove(part, error);
    ++stored;
    return {};
  }

  // Leaves the .part file in place, which is what a later Open resumes from.
  void Interrupted() override { out_.close(); }

  std::string name_;
  int stored = 0;

 private:
  fs::path dir_;
  const YappStationOptions& options_;
  yapp::FileHeader header_;
  std::ofstream out_;
  std::uint64_t written_ = 0;
};

class YappStation::Source final : public yapp::FileSource {
 public:
  explicit Source(const fs::path& path) : in_(path, std::ios::binary) {}
  bool good() const { return static_cast<bool>(in_); }

  base::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> into) override {
    // A read that ran into the end of the file leaves the stream failed, and seeking would then do
    // nothing. At the end the count is short: 256 bytes asked at offset 256 of a 300-byte file
    // return 44.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(into.data(), static_cast<std::streamsize>(into.size()));
    if (in_.bad()) return base::fail("read error");
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::ifstream in_;
};

YappStation::YappStation(std::string dir, YappStationOptions options,
                         std::function<void(const std::string&)> report)
    : dir_(dir.empty() ? "." : std::move(dir)), options_(options), report_(std::move(report)) {}

// Defined here because Sink and Source are complete types only in this file, and unique_ptr needs
// that to delete them.
YappStation::~YappStation() = default;

void YappStation::start_receiving(std::uint64_t now_ms) {
  reset();
  sink_ = std::make_unique<Sink>(dir_, options_);
  yapp::ReceiveOptions receive;
  receive.want_checksum = !options_.plain;
  session_ = std::make_unique<yapp::Receiver>(*sink_, receive, now_ms, true);
}

bool YappStation::start_sending(std::string_view name, std::uint64_t now_ms) {
  reset();
  // Only a plain name of its own directory, by the rules it stores under.
  const std::optional<std::string> plain = tnc::transfer::YappStorableName(name);
  // A name the storing rules would alter is turned down rather than sent under another name.
  if (!plain || *plain != name) return false;
  const fs::path path = fs::path(dir_) / *plain;
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const std::uint64_t size = fs::file_size(path, error);
  if (error) return false;
  source_ = std::make_unique<Source>(path);
  if (!source_->good()) return false;
  yapp::FileHeader header{*plain, size, std::nullopt};
  struct stat info {};
  // When stat fails the file still goes out, only without a time stamp.
  if (::stat(path.c_str(), &info) == 0) header.stamp = yapp::StampFromTime(info.st_mtime);
  session_ = std::make_unique<yapp::Sender>(header, *source_, yapp::SendOptions{}, now_ms);
  return true;
}

void YappStation::receive(std::uint8_t byte, std::uint64_t now_ms) {
  if (!session_) return;
  const char c = static_cast<char>(byte);
  session_->Feed({&c, 1}, now_ms);
  if (session_->Finished()) finish();
}

void YappStation::advance(std::uint64_t now_ms) {
  if (!session_) return;
  session_->Poll(now_ms);
  if (session_->Finished()) finish();
}

std::string YappStation::take_output() {
  // What a finished session left behind goes out ahead of anything from a session started since.
  std::string out = std::exchange(last_output_, {});
  if (session_) out += session_->TakeOutput();
  return out;
}

void YappStation::finish() {
  // Its last words (AT, CA, NR) still go out.
  last_output_ += session_->TakeOutput();
  if (report_) {
    std::string text = "YAPP ";
    text += yapp::OutcomeName(session_->Ending());
    if (!session_->Reason().empty()) text += ": " + session_->Reason();
    report_(text);
  }
  // The count lives in the Sink, so it is added before the Sink is released.
  if (sink_) stored_ += sink_->stored;
  session_.reset();
  sink_.reset();
  source_.reset();
}

void YappStation::reset() {
  // The session goes first, as it was built on the Sink or Source released after it.
  session_.reset();
  sink_.reset();
  source_.reset();
}

}  // namespace tncsim
