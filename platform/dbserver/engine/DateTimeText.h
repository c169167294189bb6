// Date-time values: the literal forms clients write, the sortable text they are
// stored as ("YYYY-MM-DD HH:MM:SS.mmm", milliseconds rounded to the 1/300 s the
// wire carries), and the wire form (days since 1900-01-01, 1/300 s ticks).
#pragma once

#include <optional>
#include <string>

#include "ResultTypes.h"

namespace dbs {

struct CivilDateTime {
  int year = 1900, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

enum class DateOrder { MDY, DMY, YMD };

class DateTimeText {
 public:
  // Accepts ISO ("2009-03-02 10:00:00.5", with 'T' or a blank), "HH:MM:SS:mmm MM/DD/YYYY",
  // "MM/DD/YY[YY] HH:MM:SS", "Mon DD YYYY HH:MM[:SS:mmm]AM", "YYYYMMDD" and the like;
  // the empty text is 1900-01-01. nullopt when the text is not a valid date-time.
  static std::optional<CivilDateTime> parse(const std::string& text, DateOrder order);

  // parse + rounding (1/300 s, or to the minute for smalldatetime) + range check,
  // as the sortable stored text.
  static std::optional<std::string> toStored(const std::string& text, DateOrder order, bool small);

  // The stored text back to fields; accepts any parse() form as a fallback.
  static std::optional<CivilDateTime> fromStored(const std::string& text);

  static std::string stored(const CivilDateTime& v);
  static DateTime toWire(const CivilDateTime& v);
  // The wire form back to fields (ticks to the nearest millisecond).
  static CivilDateTime fromWire(const DateTime& w);

  // convert(varchar, value, style) for the common styles; nullopt for others.
  static std::optional<std::string> format(const CivilDateTime& v, int style);

  // The local time now, rounded to 1/300 s.
  static CivilDateTime now();

  // Rounds the milliseconds to 1/300 s (or the seconds to the minute), carrying over.
  static CivilDateTime rounded(CivilDateTime v, bool small);
  static bool inRange(const CivilDateTime& v, bool small);
};

}  // namespace dbs
