#pragma once
// The printer device "LPT1": bytes go to the file given by --printer, or nowhere.

#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {

class Printer {
 public:
  Printer() = default;
  // Appends; an empty or unopenable path prints nowhere (error() says why for the latter).
  explicit Printer(const std::string& path);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void write(std::uint8_t byte);
  [[nodiscard]] bool attached() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace pc
