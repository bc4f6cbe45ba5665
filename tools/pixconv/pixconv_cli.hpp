#pragma once
// pixconv's command line.

#include <ostream>

namespace pixconv {

int run_pixconv(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace pixconv
