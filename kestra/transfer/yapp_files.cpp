#include "kestra/transfer/yapp_files.hpp"

#include "pc/dos/record_file.hpp"
#include "tnc/transfer/yapp_name.hpp"

namespace kestra {

namespace {
// Free space as the FileSystem gives it (-1: unknown, which refuses nothing).
bool Fits(std::int64_t free_bytes, std::uint64_t bytes) {
  return free_bytes < 0 || static_cast<std::uint64_t>(free_bytes) >= bytes;
}
}  // namespace

yapp::HeaderAnswer YappFileSink::Refuse(std::string reason) {
  notice_ = "refused: " + reason;
  name_.clear();
  return {yapp::HeaderAnswer::Action::Refuse, 0, std::move(reason)};
}

yapp::HeaderAnswer YappFileSink::Open(const yapp::FileHeader& header) {
  header_ = header;
  written_ = kept_ = 0;
  const std::optional<std::string> name = tnc::transfer::YappStorableName(header.name);
  if (!name) return Refuse("Bad file name");
  const std::string part = *name + std::string(PartSuffix);
  const std::int64_t free_bytes = files_.free_space(files_.current_drive());
  // Any entry of that name in any letter case counts, a symbolic link too.
  if (pc::name_taken(files_, *name)) return Refuse("File exists");
  if (pc::name_taken(files_, part)) {
    auto held = pc::DataFile::open_append(files_, part);
    if (!held) return Refuse("Cannot resume: " + held.error());
    const std::uint64_t have = held->size();
    if (have > header.size) return Refuse("A longer part of it is here");
    if (!Fits(free_bytes, header.size - have)) return Refuse("Not enough room on disk");
    file_ = std::move(*held);
    name_ = *name;
    written_ = have;
    notice_ = "resuming " + name_ + " from " + std::to_string(have) + " bytes";
    return {yapp::HeaderAnswer::Action::Resume, have, {}};
  }
  if (!Fits(free_bytes, header.size)) return Refuse("Not enough room on disk");
  auto created = pc::DataFile::create_new(files_, part);
  if (!created) return Refuse("Cannot create the file");
  file_ = std::move(*created);
  name_ = *name;
  notice_ =
      name_ == header.name ? "receiving " + name_ : "receiving " + header.name + " as " + name_;
  return {yapp::HeaderAnswer::Action::Accept, 0, {}};
}

base::Status YappFileSink::Write(std::string_view data) {
  const base::Status written = file_.append(data);
  if (!written) return base::fail("cannot write " + name_ + ": " + written.error());
  written_ += data.size();
  return {};
}

base::Status YappFileSink::Close() {
  if (written_ != header_.size) {
    // The sender ended early: what came stays for a resume.
    Interrupted();
    return base::fail("the file ended at " + std::to_string(written_) + " of " +
                      std::to_string(header_.size) + " bytes");
  }
  if (header_.stamp) {
    // A date the header gives but the host cannot hold leaves the time of arrival.
    if (const auto when = yapp::TimeFromStamp(*header_.stamp)) (void)file_.set_modified(*when);
  }
  const base::Status closed = file_.close();
  if (!closed) return base::fail("cannot write " + name_ + ": " + closed.error());
  const std::string part = name_ + std::string(PartSuffix);
  // Never over a file that appeared meanwhile.
  if (!pc::rename_new(files_, part, name_)) {
    kept_ = written_;
    return base::fail(name_ + " appeared meanwhile; the file stays as " + part);
  }
  return {};
}

void YappFileSink::Interrupted() {
  if (!file_.is_open()) return;
  (void)file_.close();
  kept_ = written_;
  // An empty part holds nothing to resume from.
  // One left behind resumes from nothing, as no part at all would.
  if (kept_ == 0) static_cast<void>(pc::delete_file(files_, name_ + std::string(PartSuffix)));
}

}  // namespace kestra
