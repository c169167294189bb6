// The data client: all of its work lies in libDravel.
#include <exception>
#include <iostream>

#include "CDCParseOptions.h"

int main(int argc, char* argv[]) {
  try {
    CDCParseOptions parseOptions;
    parseOptions.parse(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "dravel: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
