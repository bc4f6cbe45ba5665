#pragma once
// Files of fixed-size records, opened and closed within one command, as the DOS
// file services give them. Every failure (a missing file, a directory, no
// permission, a short file, a full disk) is a result the caller tests; none ends
// the program.
//
//   auto file = RecordFile::open_existing(machine.files, "KESTRA.CNF");
//   if (file.is_open() && file.read_record(record)) { ... }
//   file.close();

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

class FileSystem;

class RecordFile {
 public:
  enum class Access { read, read_write };

  RecordFile() = default;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // An existing ordinary file; the name is relative to the current drive and
  // directory unless it names others. Where no file or directory has a part of the
  // name exactly, the single one that differs only in letter case is taken, as DOS
  // names ignore case.
  static RecordFile open_existing(const FileSystem& files, std::string_view name,
                                  Access access = Access::read);
  // A new empty file, replacing an existing ordinary file of that name (letter case
  // aside, as on DOS) unless it is read-only; opened for writing.
  static RecordFile create(const FileSystem& files, std::string_view name);
  // A new empty file that replaces nothing: it fails when any entry of that name
  // exists (a symbolic link included, which is never followed).
  static RecordFile create_new(const FileSystem& files, std::string_view name);
  // As create_new, for a file of the program's own that is to be renamed into
  // place or removed: readable and writable by its owner only whatever the
  // umask, and marked in use for as long as it is open (see remove_if_unused).
  static RecordFile create_temporary(const FileSystem& files, std::string_view name);

  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  // Why the last operation failed, for the operator.
  const std::string& error() const { return error_; }

  // Reads the next record. False when fewer bytes remain: those that were there
  // are placed at the start of record and the rest of it is left as it was.
  [[nodiscard]] bool read_record(std::span<std::uint8_t> record);
  // Writes the next record; false unless all of it was written.
  [[nodiscard]] bool write_record(std::span<const std::uint8_t> record);
  // False when the file was not open or the system reports a failure (data not written).
  [[nodiscard]] bool close();
  // Gives an open file the permissions a file newly created here would have
  // (0666 less the umask); false when it could not be changed.
  [[nodiscard]] bool take_default_mode();

 private:
  static RecordFile open_host(const std::string& path, int flags, std::string_view name,
                              unsigned mode = 0666);

  int fd_ = -1;
  std::string error_;
};

// Erases an ordinary file. False when it is missing, a directory, read-only
// (no write permission, DOS's read-only attribute) or cannot be removed.
[[nodiscard]] bool delete_file(const FileSystem& files, std::string_view name);

// True when the directory holds an entry of that name in any letter case: a file,
// a directory, or a symbolic link whether or not it leads anywhere.
[[nodiscard]] bool name_taken(const FileSystem& files, std::string_view name);

// Erases a file of the program's own (one it made, say with create_temporary),
// whatever its permissions say. True once no entry of that name is left.
[[nodiscard]] bool remove_own_file(const FileSystem& files, std::string_view name);

// Erases an ordinary file that no running program has open through
// create_temporary: one left by a program that was ended (a SIGKILL too, whose
// marks the system drops). True when it was removed; never follows a link.
[[nodiscard]] bool remove_if_unused(const FileSystem& files, std::string_view name);

// Renames a file where no entry of the new name exists (in any letter case); it
// never replaces one, so a file written under a temporary name appears whole.
[[nodiscard]] bool rename_new(const FileSystem& files, std::string_view from, std::string_view to);

// The host path of an existing file by a DOS-style name: the exact name when it
// exists, else the one whose parts differ from the name's only in letter case.
std::optional<std::string> existing_host_path(const FileSystem& files, std::string_view name);

}  // namespace pc
