// The six fields of a civil record as one text: a table case compares them in one
// check, and a failure shows them all.
#pragma once

#include <ctime>
#include <string>

namespace cvdatetest {

inline std::string civilFields(int y, int mon, int d, int h, int mi, int s) {
  return std::to_string(y) + "/" + std::to_string(mon) + "/" + std::to_string(d) + " " +
         std::to_string(h) + ":" + std::to_string(mi) + ":" + std::to_string(s);
}

inline std::string civilFields(const struct tm &T) {
  return civilFields(T.tm_year, T.tm_mon, T.tm_mday, T.tm_hour, T.tm_min, T.tm_sec);
}

}  // namespace cvdatetest
