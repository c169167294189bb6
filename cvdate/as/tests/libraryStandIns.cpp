// Test-only stand-ins for the astronomy library's units that live outside
// this directory. Just enough behaviour for the units under test.
#include "astroExtern.h"
#include "libraryStandIns.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, long long m, long long d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month formula regular.
  y -= m <= 2;
  // Division in C++ truncates toward zero; subtracting 399 first makes it round down, so year -1
  // falls in era -1 and yoe stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 is the distance from 0000-03-01 to
  // 1970-01-01.
  return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, long long &y, long long &m, long long &d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Removes the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4 - 1
  // = 145999 gives year 399, not 400.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the March start: January and February belong to the next calendar year.
  y = yoe + era * 400 + (m <= 2);
}

long long floorDiv(long long a, long long b) {
  // Lowers the truncated quotient by one when there is a remainder and the signs differ: -1 / 12
  // gives -1, not 0.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

long long recordSeconds(const struct tm *T) {
  long long mon = T->tm_mon, year = T->tm_year;
  // Month -1 of 2024 becomes month 11 of 2023. Days, hours, minutes and seconds need no such step,
  // because the sum below carries them: hour 25 runs into the next day.
  year += floorDiv(mon, 12);
  mon -= 12 * floorDiv(mon, 12);
  long long days = daysFromCivil(year, mon + 1, 1) + T->tm_mday - 1;
  return days * 86400LL + T->tm_hour * 3600LL + T->tm_min * 60LL + T->tm_sec;
}

void fillRecord(long long secs, struct tm *T) {
  // Rounding down keeps rest within 0 to 86399 before 1970 too: -1 s is day -1 with rest 86399.
  long long days = floorDiv(secs, 86400), rest = secs - days * 86400, y, m, d;
  civilFromDays(days, y, m, d);
  std::memset(T, 0, sizeof *T);
  T->tm_year = static_cast<int>(y);
  T->tm_mon = static_cast<int>(m - 1);
  T->tm_mday = static_cast<int>(d);
  T->tm_hour = static_cast<int>(rest / 3600);
  T->tm_min = static_cast<int>(rest % 3600 / 60);
  T->tm_sec = static_cast<int>(rest % 60);
}

// Each class has its own bit, so a scan mask can combine several. Control characters that are not
// white space get 0 and end any scan.
unsigned char classOf(int c) {
  if (std::isupper(c)) return 1;
  if (std::islower(c)) return 2;
  if (std::isdigit(c)) return 4;
  if (std::isspace(c)) return 8;
  if (std::ispunct(c)) return 16;
  return 0;
}

struct ClassTable {
  unsigned char t[256];
  ClassTable() {
    // Bytes from 128 up belong to no class, whatever the locale says.
    for (int c = 0; c < 256; c++) t[c] = c < 128 ? classOf(c) : 0;
  }
};
ClassTable classes;

std::string lastReport;
int reportCount = 0;
int growCount = 0;

}  // namespace

long standInNow = 1700000000L;

extern "C" {

unsigned char main_ascii[256];

int tr_tm(struct tm *T) {
  // The seconds are computed before fillRecord clears the same record, so normalising in place
  // works.
  fillRecord(recordSeconds(T), T);
  return 0;
}

int tr_itm(long t, struct tm *T) {
  fillRecord(t, T);
  return 0;
}

int tr_tmi(struct tm *T, long *t) {
  long long s = recordSeconds(T);
  // Limits the result to a signed 32-bit count even where long is wider. On failure *t is left
  // unchanged.
  if (s < -2147483648LL || s > 2147483647LL) return -1;
  *t = static_cast<long>(s);
  return 0;
}

long oshtime(void) { return standInNow; }

// Counts the leading bytes whose class is in mask. The length alone bounds the scan, so the text
// needs no terminator.
int oscspan(const unsigned char *text, int length, unsigned char mask, const unsigned char *table) {
  int n = 0;
  while (n < length && (table[text[n]] & mask)) n++;
  return n;
}

int oscfill(char *buffer, int length, int ch) {
  std::memset(buffer, ch, static_cast<size_t>(length));
  return length;
}

int osccomp(const char *a, const char *b, int n) {
  return std::memcmp(a, b, static_cast<size_t>(n));
}

int oscopy(char *dest, const char *src, int n) {
  // memmove permits source and destination to overlap.
  std::memmove(dest, src, static_cast<size_t>(n));
  return n;
}

char *osmmexp(char *buf, int size) {
  // One capacity is kept for all calls, so it can describe only a single buffer. A null buf is
  // allocated even when the size would fit.
  static int capacity = 0;
  if (size <= capacity && buf) return buf;
  growCount++;
  capacity = size;
  return static_cast<char *>(std::realloc(buf, static_cast<size_t>(size)));
}

int eh_put1(const char *text) {
  // Keeps a copy, because the caller may reuse its text buffer for the next report.
  lastReport = text;
  reportCount++;
  return 0;
}

}  // extern "C"

namespace {
struct TableInit {
  // Runs after the constructor of classes, since objects in one source file are initialised in
  // order of definition. Moved above it, this would copy a table that is still all zero.
  TableInit() { std::memcpy(main_ascii, classes.t, sizeof main_ascii); }
} tableInit;
}  // namespace

const std::string &standInLastReport() { return lastReport; }
int standInReportCount() { return reportCount; }
int standInGrowCount() { return growCount; }
