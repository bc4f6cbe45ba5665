#include "pc/dos/printer.hpp"

#include <cerrno>
#include <cstring>

namespace pc {

Printer::Printer(const std::string& path) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "ab");
  if (file_ == nullptr) error_ = path + ": " + std::strerror(errno);
}

Printer::~Printer() {
  if (file_ != nullptr) std::fclose(file_);
}

void Printer::write(std::uint8_t byte) {
  if (file_ == nullptr) return;
  if (std::fputc(byte, file_) == EOF && error_.empty()) error_ = std::strerror(errno);
  // A line or a page is what an operator waits to see on paper.
  if (byte == '\n' || byte == '\f') std::fflush(file_);
}

}  // namespace pc
