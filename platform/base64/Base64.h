// Base64 of the outside utility library (stand-in): the standard alphabet of
// RFC 4648 with '=' padding and no line breaks.
#pragma once

#include <string>

class Base64 {
 public:
  static std::string encode(const std::string& rdata);
};
