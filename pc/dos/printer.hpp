#pragma once
// The printer device "LPT1": bytes go to the file given by --printer, or nowhere.

#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {

class Printer {
 public:
  Printer() = default;
  explicit Printer(const std::string& path);  // appends; an unopenable path prints nowhere
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void write(std::uint8_t byte);
  bool attached() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
};

}  // namespace pc
