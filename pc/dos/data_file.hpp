#pragma once
// Files of any length read at an offset or written at their end, as a file
// transfer needs them: opened by DOS-style names through the FileSystem, only
// ordinary files (never a FIFO, a device or a symbolic link to one), and every
// failure a result the caller tests.

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pc {

class FileSystem;

class DataFile {
 public:
  DataFile() = default;
  DataFile(DataFile&& other) noexcept;
  DataFile& operator=(DataFile&& other) noexcept;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile();

  // An existing ordinary file, to read (letter case as RecordFile takes it).
  static base::Result<DataFile> open_read(const FileSystem& files, std::string_view name);
  // An existing ordinary file, to add to at its end.
  static base::Result<DataFile> open_append(const FileSystem& files, std::string_view name);
  // A new file (mode 0644 less the umask); fails when any entry of that name exists.
  static base::Result<DataFile> create_new(const FileSystem& files, std::string_view name);

  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  std::uint64_t size() const;
  // Local modification time.
  std::time_t modified() const;
  // Up to into.size() bytes from offset; fewer only at the end of the file.
  base::Result<std::size_t> read_at(std::uint64_t offset, std::span<char> into) const;
  base::Status append(std::string_view bytes);
  base::Status set_modified(std::time_t when);
  base::Status close();

 private:
  explicit DataFile(int fd) : fd_(fd) {}
  static base::Result<DataFile> open_host(const std::string& path, int flags,
                                          std::string_view name);

  int fd_ = -1;
};

}  // namespace pc
