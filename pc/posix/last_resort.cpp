/*
 * Holds the program's name and a restore hook in one static record, which the terminate handler
 * reads when it runs. The hook runs before the message is written, so the text reaches a terminal
 * already given back.
 */
#include "pc/posix/last_resort.hpp"

#include <unistd.h>

#include <cstdlib>

#include "pc/posix/write_fully.hpp"

namespace pc {
namespace {

// std::terminate takes a plain function, which can only reach static storage.
struct LastResort {
  const char* program = "program";
  void (*restore)() = nullptr;
};

LastResort& last_resort() {
  static LastResort state;
  return state;
}

[[noreturn]] void on_terminate() {
  LastResort& state = last_resort();
  if (state.restore != nullptr) state.restore();
  const std::string text = internal_error_text(state.program, std::current_exception()) + "\n";
  write_fully(STDERR_FILENO, text.data(), text.size());
  // _Exit runs no static destructors or atexit functions, which other threads might still depend
  // on.
  std::_Exit(70);  // EX_SOFTWARE
}

}  // namespace

void install_last_resort(const char* program) {
  last_resort().program = program;
  std::set_terminate(on_terminate);
}

void set_last_resort_restore(void (*restore)()) {
  last_resort().restore = restore;
}

std::string internal_error_text(const char* program, const std::exception_ptr& failure) {
  std::string what = "ended without an exception";
  // Null when terminate was called with no exception active, as when a joinable std::thread is
  // destroyed.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "an exception of unknown type";
    }
  }
  return std::string(program) + ": internal error: " + what;
}

}  // namespace pc
