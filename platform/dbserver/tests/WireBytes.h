// Wire bytes written out as numbers, for the protocol tests.
#pragma once

#include <initializer_list>
#include <string>

namespace dbs::tds {

inline std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

}  // namespace dbs::tds
