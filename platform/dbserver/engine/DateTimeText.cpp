/*
 * Converts date-times between free-form text, the sortable stored text, the wire pair of days
 * since 1900 and ticks of 1/300 second, and the CONVERT-style output formats, with CivilDateTime
 * as the meeting point. Text goes through parse(), which cuts out the time of day and reads the
 * two halves separately; toStored() then rounds, checks the range and writes. Calendar arithmetic
 * goes through one pair of day-number functions that are inverses of each other.
 */
#include "DateTimeText.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace dbs {
namespace {

// Lower case for matching input in monthOf(); MONTH_NAMES holds the spelling that format() prints.
const char* const MONTHS[] = {"jan", "feb", "mar", "apr", "may", "jun",
                              "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(int y, int m, int d) {
  // The year is taken to start in March, which puts the leap day last; January and February count
  // with the year before.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The day within the March-based year: 1 March gives 0 and 1 April gives (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01.
  // For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of daysFromCivil(), working in the same March-based years: day 0 gives era 4, year
// of era 369 and month index 10, which is 1 January 1970.
void civilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe so that dividing by 365 lands on the right year, even on an
  // era's last day.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year they belong to.
  y = static_cast<int>(yy + (m <= 2));
}

// m must be 1 to 12, as it indexes the table; setDate() tests it before calling.
int daysInMonth(int y, int m) {
  static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return dm[m - 1];
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// 49 becomes 2049 and 50 becomes 1950.
int twoDigitYear(int y) { return y < 50 ? 2000 + y : 1900 + y; }

int yearOf(const std::string& digits) {
  int y = std::stoi(digits);
  // The number of digits decides, not the value: "49" is 2049, but "0049" is the year 49.
  return digits.size() <= 2 ? twoDigitYear(y) : y;
}

int monthOf(const std::string& word) {
  // Accepts the three-letter form or the full name and nothing between, so "sept" gives 0, meaning
  // no month.
  if (word.size() < 3) return 0;
  std::string w;
  for (char c : word) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const full[] = {"january",   "february", "march",    "april",
                                     "may",       "june",     "july",     "august",
                                     "september", "october",  "november", "december"};
  for (int i = 0; i < 12; ++i) {
    if (w == MONTHS[i] || w == full[i]) return i + 1;
  }
  return 0;
}

// The time of day: H:MM[:SS[:mmm|.fff]][ ]{AM|PM} or H[ ]{AM|PM}.
bool parseTime(const std::string& text, CivilDateTime& v) {
  // Fills just the time fields of v. They may be partly written when the result is false, so the
  // caller must then drop v.
  std::string s = trim(text);
  int ampm = 0;
  if (s.size() >= 2) {
    char a = static_cast<char>(std::tolower(static_cast<unsigned char>(s[s.size() - 2])));
    char b = static_cast<char>(std::tolower(static_cast<unsigned char>(s[s.size() - 1])));
    if ((a == 'a' || a == 'p') && b == 'm') {
      // 0 stands for no suffix, 1 for AM and 2 for PM.
      ampm = a == 'a' ? 1 : 2;
      s = trim(s.substr(0, s.size() - 2));
    }
  }
  std::vector<std::string> parts;
  char fracSep = 0;
  size_t i = 0;
  std::string cur;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      cur += c;
    } else if (c == ':' || (c == '.' && parts.size() == 2)) {
      if (cur.empty()) return false;
      parts.push_back(cur);
      cur.clear();
      if (parts.size() == 3) fracSep = c;
      if (c == '.' && parts.size() != 3) return false;
    } else {
      return false;
    }
  }
  if (cur.empty()) return false;
  parts.push_back(cur);
  // A number alone is a time only with AM or PM: "10PM" passes and "10" does not.
  if (parts.size() > 4 || (parts.size() == 1 && ampm == 0)) return false;
  // Besides refusing odd input, the length limits keep std::stoi from throwing on a number too
  // large for int.
  for (size_t k = 0; k < parts.size() && k < 3; ++k)
    if (parts[k].size() > 2) return false;
  v.hour = std::stoi(parts[0]);
  v.minute = parts.size() > 1 ? std::stoi(parts[1]) : 0;
  v.second = parts.size() > 2 ? std::stoi(parts[2]) : 0;
  v.millisecond = 0;
  if (parts.size() == 4) {
    const std::string& f = parts[3];
    if (f.size() > 3) return false;
    // After a dot the digits are a decimal fraction, so ".5" is 500 ms; after a colon they count
    // milliseconds, so ":5" is 5 ms.
    if (fracSep == '.') {
      std::string padded = f + std::string(3 - f.size(), '0');
      v.millisecond = std::stoi(padded);
    } else {
      v.millisecond = std::stoi(f);
    }
  }
  if (ampm != 0) {
    // 12AM becomes hour 0, 12PM stays 12 and 1PM becomes 13; 13PM is refused.
    if (v.hour < 0 || v.hour > 12) return false;
    if (ampm == 1 && v.hour == 12) v.hour = 0;
    if (ampm == 2 && v.hour < 12) v.hour += 12;
  }
  return v.hour <= 23 && v.minute <= 59 && v.second <= 59 && v.millisecond <= 999;
}

bool setDate(CivilDateTime& v, int y, int m, int d) {
  // The month is tested before daysInMonth() uses it as an index, and v is written just when the
  // whole date is valid.
  if (m < 1 || m > 12 || d < 1 || y < 1 || y > 9999) return false;
  if (d > daysInMonth(y, m)) return false;
  v.year = y;
  v.month = m;
  v.day = d;
  return true;
}

bool parseDate(const std::string& text, DateOrder order, CivilDateTime& v) {
  std::string s = trim(text);
  // Text with a time alone, such as "10:30", reaches this point with an empty date and falls on 1
  // January 1900.
  if (s.empty()) return setDate(v, 1900, 1, 1);
  // Unseparated digits have a fixed meaning that ignores the date order: 8 are YYYYMMDD, 6 are
  // YYMMDD and 4 are a year, taken as its 1 January.
  if (allDigits(s)) {
    if (s.size() == 8)
      return setDate(v, std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)),
                     std::stoi(s.substr(6, 2)));
    if (s.size() == 6)
      return setDate(v, twoDigitYear(std::stoi(s.substr(0, 2))), std::stoi(s.substr(2, 2)),
                     std::stoi(s.substr(4, 2)));
    if (s.size() == 4) return setDate(v, std::stoi(s), 1, 1);
    return false;
  }
  // Split into numbers and words; separators are / - . , and blanks.
  std::vector<std::string> nums, words;
  std::vector<char> kinds;  // 'n' or 'w' in order
  char sep = 0;
  std::string cur;
  auto flush = [&]() {
    if (cur.empty()) return;
    if (std::isdigit(static_cast<unsigned char>(cur[0]))) {
      nums.push_back(cur);
      kinds.push_back('n');
    } else {
      words.push_back(cur);
      kinds.push_back('w');
    }
    cur.clear();
  };
  for (char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      // A change between digits and letters also ends a piece, so "12Jan2024" splits into 12, Jan
      // and 2024.
      if (!cur.empty() && (std::isdigit(static_cast<unsigned char>(cur[0])) != 0) !=
                              (std::isdigit(static_cast<unsigned char>(c)) != 0))
        flush();
      cur += c;
    } else if (c == '/' || c == '-' || c == '.') {
      flush();
      // One kind of separator per date: "1/2-2024" is refused.
      if (sep != 0 && sep != c) return false;
      sep = c;
    } else if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      flush();
    } else {
      return false;
    }
  }
  flush();
  // At most four digits each, which also keeps the std::stoi calls below within range.
  for (const auto& n : nums)
    if (!allDigits(n) || n.size() > 4) return false;
  if (words.size() == 1) {
    // With a month name the date order is not consulted; a four-digit first number is the year,
    // otherwise the second number is.
    int m = monthOf(words[0]);
    if (m == 0 || nums.size() != 2) return false;
    // Mon DD YYYY, DD Mon YYYY, YYYY Mon DD
    if (nums[0].size() == 4) return setDate(v, yearOf(nums[0]), m, std::stoi(nums[1]));
    return setDate(v, yearOf(nums[1]), m, std::stoi(nums[0]));
  }
  if (!words.empty() || nums.size() != 3 || sep == 0) return false;
  // A first number of three or four digits can just be the year, so it overrides the date order.
  if (nums[0].size() >= 3)
    return setDate(v, yearOf(nums[0]), std::stoi(nums[1]), std::stoi(nums[2]));
  if (nums[0].size() > 2 || nums[1].size() > 2) return false;
  int a = std::stoi(nums[0]), b = std::stoi(nums[1]);
  // "03/04/05" is 2005-03-04 under MDY, 2005-04-03 under DMY and 2003-04-05 under YMD.
  switch (order) {
    case DateOrder::MDY:
      return setDate(v, yearOf(nums[2]), a, b);
    case DateOrder::DMY:
      return setDate(v, yearOf(nums[2]), b, a);
    case DateOrder::YMD:
      return setDate(v, twoDigitYear(a), b, std::stoi(nums[2]));
  }
  return false;
}

// Finds the time of day inside the text: from the digits before the first ':' (or
// before a trailing AM/PM) to its end. Returns false when there is none.
bool splitTime(const std::string& s, std::string& datePart, std::string& timePart) {
  size_t colon = s.find(':');
  size_t start, end;
  if (colon != std::string::npos) {
    // Step back over the hour digits, then forward over the digits, colons and dots that follow.
    start = colon;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(s[start - 1]))) --start;
    end = colon;
    while (end < s.size() &&
           (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == ':' || s[end] == '.'))
      ++end;
  } else {
    // "... 10AM" / "... 10 PM"
    std::string t = trim(s);
    if (t.size() < 3) return false;
    char a = static_cast<char>(std::tolower(static_cast<unsigned char>(t[t.size() - 2])));
    char b = static_cast<char>(std::tolower(static_cast<unsigned char>(t[t.size() - 1])));
    if (!((a == 'a' || a == 'p') && b == 'm')) return false;
    size_t k = t.size() - 2;
    while (k > 0 && std::isspace(static_cast<unsigned char>(t[k - 1]))) --k;
    size_t digitsEnd = k;
    while (k > 0 && std::isdigit(static_cast<unsigned char>(t[k - 1]))) --k;
    // Without digits before it, a trailing "am" or "pm" is part of a word and not a time.
    if (k == digitsEnd) return false;
    datePart = t.substr(0, k);
    timePart = t.substr(k);
    return true;
  }
  // A trailing AM/PM, with or without a blank.
  size_t k = end;
  while (k < s.size() && std::isspace(static_cast<unsigned char>(s[k]))) ++k;
  if (k + 2 <= s.size()) {
    char a = static_cast<char>(std::tolower(static_cast<unsigned char>(s[k])));
    char b = static_cast<char>(std::tolower(static_cast<unsigned char>(s[k + 1])));
    // The suffix must not run on into another letter, so the "am" of "10:30 amber" is left alone.
    if ((a == 'a' || a == 'p') && b == 'm' &&
        (k + 2 == s.size() || !std::isalpha(static_cast<unsigned char>(s[k + 2]))))
      end = k + 2;
  }
  timePart = s.substr(start, end - start);
  // Text on both sides of the time is kept, so "10:30 Jan 5 2024" works as well. The blank stops
  // the two pieces from running together.
  datePart = s.substr(0, start) + " " + s.substr(end);
  return true;
}

}  // namespace

std::optional<CivilDateTime> DateTimeText::parse(const std::string& text, DateOrder order) {
  std::string s = trim(text);
  CivilDateTime v;
  if (s.empty()) return v;
  // ISO 8601 with 'T' between date and time.
  if (s.size() > 10 && (s[10] == 'T' || s[10] == 't') && s[4] == '-' && s[7] == '-') s[10] = ' ';
  std::string datePart = s, timePart;
  if (splitTime(s, datePart, timePart)) {
    if (!parseTime(timePart, v)) return std::nullopt;
  }
  if (!parseDate(datePart, order, v)) return std::nullopt;
  return v;
}

// Moves a value to the nearest one its type can hold: whole minutes when small, otherwise ticks of
// 1/300 second. Rounding a result again leaves it unchanged.
CivilDateTime DateTimeText::rounded(CivilDateTime v, bool small) {
  long days = daysFromCivil(v.year, v.month, v.day);
  long ticks;
  if (small) {
    long ms = (v.second * 1000L + v.millisecond);
    // The minute goes up from 29.998 seconds: 10:30:29.998 becomes 10:31, while 10:30:29.997 stays
    // 10:30.
    long minutes = v.hour * 60L + v.minute + (ms >= 29998 ? 1 : 0);
    ticks = minutes * 60L * 300L;
  } else {
    // Rounds milliseconds to ticks: 1 ms gives 0, 2 and 3 ms give 1, and 999 ms give 300, a whole
    // second.
    ticks = (v.hour * 3600L + v.minute * 60L + v.second) * 300L + (v.millisecond * 3L + 5) / 10;
  }
  const long perDay = 86400L * 300L;
  // 23:59:59.999 rounds up to midnight, which belongs to the next day and may change the month or
  // year.
  if (ticks >= perDay) {
    ticks -= perDay;
    ++days;
  }
  CivilDateTime r;
  civilFromDays(days, r.year, r.month, r.day);
  long secs = ticks / 300;
  long rest = ticks % 300;
  r.hour = static_cast<int>(secs / 3600);
  r.minute = static_cast<int>((secs / 60) % 60);
  r.second = static_cast<int>(secs % 60);
  // Ticks 1, 2 and 3 come back as 3, 7 and 10 ms, so stored milliseconds end in 0, 3 or 7.
  r.millisecond = static_cast<int>((rest * 10 + 1) / 3);
  return r;
}

bool DateTimeText::inRange(const CivilDateTime& v, bool small) {
  if (small) {
    // Compared by whole days, so any time on 2079-06-06 is still in range.
    long d = daysFromCivil(v.year, v.month, v.day);
    return d >= daysFromCivil(1900, 1, 1) && d <= daysFromCivil(2079, 6, 6);
  }
  return v.year >= 1753 && v.year <= 9999;
}

std::optional<std::string> DateTimeText::toStored(const std::string& text, DateOrder order,
                                                  bool small) {
  // Fast path: already in the stored form.
  auto v = (text.size() == 23 && text[4] == '-' && text[10] == ' ' && text[19] == '.')
               ? fromStored(text)
               : parse(text, order);
  if (!v) return std::nullopt;
  CivilDateTime r = rounded(*v, small);
  // Tested after rounding, because the carry can leave the range: 9999-12-31 23:59:59.999 turns
  // into year 10000 and is refused.
  if (!inRange(r, small)) return std::nullopt;
  return stored(r);
}

std::optional<CivilDateTime> DateTimeText::fromStored(const std::string& t) {
  if (t.size() == 23 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' &&
      t[16] == ':' && t[19] == '.') {
    // Reads digits at fixed positions, which spares stored values the full parser. A non-digit, or
    // another layout, falls through to parse() in month-day-year order.
    auto num = [&](size_t pos, size_t len, int& out) {
      int x = 0;
      for (size_t i = pos; i < pos + len; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        x = x * 10 + (t[i] - '0');
      }
      out = x;
      return true;
    };
    CivilDateTime v;
    if (num(0, 4, v.year) && num(5, 2, v.month) && num(8, 2, v.day) && num(11, 2, v.hour) &&
        num(14, 2, v.minute) && num(17, 2, v.second) && num(20, 3, v.millisecond))
      return v;
  }
  return parse(t, DateOrder::MDY);
}

std::string DateTimeText::stored(const CivilDateTime& v) {
  char buf[40];
  // Zero-padded fields from the largest unit to the smallest make text order equal to time order
  // for four-digit years. The 23 characters are the layout fromStored() tests for, so change both
  // together.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", v.year, v.month, v.day,
                v.hour, v.minute, v.second, v.millisecond);
  return buf;
}

DateTime DateTimeText::toWire(const CivilDateTime& v) {
  DateTime w;
  // Dates before 1900 give negative days; ticks count forward from midnight either way. 1900-01-02
  // 00:00:00.003 is 1 day and 1 tick.
  w.days = static_cast<int32_t>(daysFromCivil(v.year, v.month, v.day) - daysFromCivil(1900, 1, 1));
  long ticks = (v.hour * 3600L + v.minute * 60L + v.second) * 300L + (v.millisecond * 3L + 5) / 10;
  // The same midnight carry as in rounded(), needed for a value that has not been rounded yet.
  if (ticks >= 86400L * 300L) {
    ticks -= 86400L * 300L;
    ++w.days;
  }
  w.ticks = static_cast<uint32_t>(ticks);
  return w;
}

CivilDateTime DateTimeText::fromWire(const DateTime& w) {
  CivilDateTime v;
  // A tick count of a day or more is carried into the date, so the time below stays under 24
  // hours.
  civilFromDays(daysFromCivil(1900, 1, 1) + w.days + static_cast<long>(w.ticks / (86400u * 300u)),
                v.year, v.month, v.day);
  const long ms = (static_cast<long>(w.ticks % (86400u * 300u)) * 10 + 1) / 3;
  v.hour = static_cast<int>(ms / 3600000);
  v.minute = static_cast<int>(ms / 60000 % 60);
  v.second = static_cast<int>(ms / 1000 % 60);
  v.millisecond = static_cast<int>(ms % 1000);
  return v;
}

std::optional<std::string> DateTimeText::format(const CivilDateTime& v, int style) {
  char buf[64];
  const int yy = v.year % 100;
  const int h12 = v.hour % 12 == 0 ? 12 : v.hour % 12;
  const char* ampm = v.hour < 12 ? "AM" : "PM";
  // v.month must be 1 to 12 here, as it indexes the name table.
  const char* mon = MONTH_NAMES[v.month - 1];
  // Numeric date styles below 100 print a two-digit year, and the same style plus 100 prints four
  // digits. Styles 0, 8 and 9 give the same text as their counterparts above 100.
  switch (style) {
    case 0:
    case 100:
      std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", mon, v.day, v.year, h12, v.minute,
                    ampm);
      break;
    case 1:
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", v.month, v.day, yy);
      break;
    case 101:
      std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", v.month, v.day, v.year);
      break;
    case 2:
      std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", yy, v.month, v.day);
      break;
    case 102:
      std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", v.year, v.month, v.day);
      break;
    case 3:
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", v.day, v.month, yy);
      break;
    case 103:
      std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", v.day, v.month, v.year);
      break;
    case 8:
    case 108:
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v.hour, v.minute, v.second);
      break;
    case 9:
    case 109:
      std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d:%02d:%03d%s", mon, v.day, v.year, h12,
                    v.minute, v.second, v.millisecond, ampm);
      break;
    case 11:
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", yy, v.month, v.day);
      break;
    case 111:
      std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", v.year, v.month, v.day);
      break;
    case 12:
      std::snprintf(buf, sizeof buf, "%02d%02d%02d", yy, v.month, v.day);
      break;
    case 112:
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.year, v.month, v.day);
      break;
    case 23:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", v.year, v.month, v.day,
                    v.hour, v.minute, v.second);
      break;
    default:
      // An unknown style is reported to the caller and not replaced by a default format.
      return std::nullopt;
  }
  return std::string(buf);
}

CivilDateTime DateTimeText::now() {
  using namespace std::chrono;
  auto tp = system_clock::now();
  auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // Gives server local time, and fills a caller-owned tm, unlike localtime(), whose result is
  // shared between threads.
  localtime_r(&secs, &tm);
  CivilDateTime v;
  v.year = tm.tm_year + 1900;
  v.month = tm.tm_mon + 1;
  v.day = tm.tm_mday;
  v.hour = tm.tm_hour;
  v.minute = tm.tm_min;
  v.second = tm.tm_sec;
  v.millisecond = static_cast<int>(ms % 1000);
  // Rounded to ticks so that the value does not change when it is later stored or sent as a
  // datetime.
  return rounded(v, false);
}

}  // namespace dbs
