#pragma once
// kestra's files as a YAPP sender reads them and a YAPP receiver stores them.
// A received file is written as NAME.part beside the name it is stored under and
// renamed to it when whole, so a broken transfer leaves the .part for the next
// attempt to resume from. The name is made safe by the picture receiver's rules
// (YappStorableName); an existing file of that name is never replaced: the
// header is refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pc/dos/data_file.hpp"
#include "pc/dos/file_system.hpp"
#include "yapp/receiver.hpp"
#include "yapp/sender.hpp"

namespace kestra {

class YappFileSource final : public yapp::FileSource {
 public:
  explicit YappFileSource(const pc::DataFile& file) : file_(file) {}
  base::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> into) override {
    return file_.read_at(offset, into);
  }

 private:
  const pc::DataFile& file_;
};

class YappFileSink final : public yapp::FileSink {
 public:
  static constexpr std::string_view PartSuffix = ".part";

  explicit YappFileSink(const pc::FileSystem& files) : files_(files) {}

  yapp::HeaderAnswer Open(const yapp::FileHeader& header) override;
  base::Status Write(std::string_view data) override;
  base::Status Close() override;
  void Interrupted() override;

  // The name the file under way is stored under (empty before a header, or when
  // its name was refused).
  const std::string& StoredName() const { return name_; }
  // What the last header was answered, in words for the operator.
  const std::string& Notice() const { return notice_; }
  // Bytes kept in the .part file by the last interrupted transfer.
  std::uint64_t KeptForResume() const { return kept_; }

 private:
  yapp::HeaderAnswer Refuse(std::string reason);

  const pc::FileSystem& files_;
  pc::DataFile file_;
  yapp::FileHeader header_;
  std::string name_;
  std::string notice_;
  std::uint64_t written_ = 0;
  std::uint64_t kept_ = 0;
};

}  // namespace kestra
