#include <iostream>

#include "tools/pixconv/pixconv_cli.hpp"

int main(int argc, char** argv) {
  return pixconv::run_pixconv(argc, argv, std::cout, std::cerr);
}
