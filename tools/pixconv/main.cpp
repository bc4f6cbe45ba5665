/*
 * Installs the last-resort handler, then runs the command line on the standard streams.
 */
#include <exception>
#include <iostream>

#include "pc/posix/last_resort.hpp"
#include "tools/pixconv/pixconv_cli.hpp"

int main(int argc, char** argv) {
  pc::install_last_resort("pixconv");
  return pixconv::run_pixconv(argc, argv, std::cout, std::cerr);
}
