#pragma once
// The handler of last resort: an exception that nobody catches, in any thread,
// ends the program with "PROGRAM: internal error: WHAT" on standard error, after
// whatever owns the terminal has given it back.

#include <exception>
#include <string>

namespace pc {

// program must stay valid for the life of the process (a string literal).
void install_last_resort(const char* program);
// Called first by the handler; nullptr for nothing. A terminal session sets it
// while it holds the terminal.
void set_last_resort_restore(void (*restore)());
// "PROGRAM: internal error: WHAT", for a main that catches the failure itself.
std::string internal_error_text(const char* program, const std::exception_ptr& failure);

}  // namespace pc
