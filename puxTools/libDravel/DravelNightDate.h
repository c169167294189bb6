// A night's date as the header download reads it: exactly YYYY-MM-DD. TimeStamp also
// takes times and file names, which would end up inside the night's bounds.
#pragma once

#include <cctype>

#include "DravelTypes.h"
#include "TimeStamp.h"

inline TimeStamp dravelNightDate(const t_expression& rdateStr) {
  TimeStamp date(rdateStr.c_str());
  bool form = rdateStr.size() == 10;
  for (size_t i = 0; form && i < rdateStr.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    form = dash ? rdateStr[i] == '-' : std::isdigit(static_cast<unsigned char>(rdateStr[i])) != 0;
  }
  if (!form && date.status_ == 0) date.status_ = 1;
  return date;
}
