// The broken inputs every FITS tool must refuse, made from one good file of at least
// two HDUs whose second holds more than one data block: each with the HDU its
// message names (0: not FITS at all, left to cfitsio's own report).
#pragma once

#include <fitsio.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "Files.h"

namespace fitstest {

struct BrokenInput {
  const char* what;
  std::string bytes;
  int hdu;
};

// Rewrites the value of keyword in the header that starts at offset, as cfitsio
// would write an integer (right-aligned in columns 11 to 30).
inline std::string withValue(std::string bytes, long long offset, const std::string& keyword,
                             long long value) {
  for (long long at = offset; at + 80 <= static_cast<long long>(bytes.size()); at += 80) {
    std::string key = bytes.substr(static_cast<size_t>(at), 8);
    key.erase(key.find_last_not_of(' ') + 1);
    if (key == keyword) {
      char field[21];
      std::snprintf(field, sizeof field, "%20lld", value);
      bytes.replace(static_cast<size_t>(at) + 10, 20, field);
      return bytes;
    }
    if (key == "END") break;
  }
  throw std::runtime_error("no " + keyword + " in the header at " + std::to_string(offset));
}

inline std::vector<BrokenInput> brokenInputs(const std::string& goodPath) {
  const std::string good = testsupport::readFile(goodPath);
  int status = 0;
  fitsfile* f = nullptr;
  LONGLONG head = 0, data = 0, end = 0;
  int type = 0;
  fits_open_file(&f, goodPath.c_str(), READONLY, &status);
  fits_movabs_hdu(f, 2, &type, &status);
  fits_get_hduaddrll(f, &head, &data, &end, &status);
  fits_close_file(f, &status);
  if (status != 0 || end - data <= 2880) throw std::runtime_error("unfit good file " + goodPath);
  const size_t cut = static_cast<size_t>(data) + 2880;
  return {
      {"empty", "", 0},
      {"zeros", std::string(2880, '\0'), 0},
      {"cut at a block boundary", good.substr(0, cut), 2},
      {"cut inside a block", good.substr(0, cut + 1000), 2},
      {"declared size grown", withValue(good, head, "NAXIS1", 100000), 2},
      {"NAXIS1 2147483647 in an extension", withValue(good, head, "NAXIS1", 2147483647LL), 2},
      {"GCOUNT 99999999", withValue(good, head, "GCOUNT", 99999999LL), 2},
  };
}

}  // namespace fitstest
