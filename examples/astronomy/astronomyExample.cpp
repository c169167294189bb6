// Dates and positions through the astronomy library: reads a date and a position of
// the equinox J2000.0, prints the date's Julian Date and the position precessed to
// the equinox of that date (IAU 1976 angles).
//   astronomyExample "2024-03-15 12:30:45" "12 30 45.5 -10 20 30"
// The position is right ascension in hours and declination in degrees, as decimal
// numbers or blank-separated sexagesimal fields.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dateTextParse.h"
#include "julianDate.h"
#include "julianPrecession.h"
#include "positionTextParse.h"

namespace {

const double J2000_JD = 2451545.0;
const double DAYS_PER_JULIAN_YEAR = 365.25;

int usage() {
  std::fprintf(stderr, "usage: astronomyExample <date> <right ascension and declination>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const char* dateText = argv[1];
  const char* positionText = argv[2];

  struct tm date {};
  if (tr_atm(dateText, static_cast<int>(std::strlen(dateText)), &date) <= 0) {
    std::fprintf(stderr, "astronomyExample: not a date: %s\n", dateText);
    return 1;
  }
  double j2000[2];
  if (tr_aq(positionText, static_cast<int>(std::strlen(positionText)), j2000) < 0) {
    std::fprintf(stderr, "astronomyExample: not a position: %s\n", positionText);
    return 1;
  }

  const double jd = tmtojd(&date);
  const double equinox = 2000.0 + (jd - J2000_JD) / DAYS_PER_JULIAN_YEAR;
  double ofDate[2];
  prej_q(j2000, ofDate, 2000.0, equinox);

  std::printf("date       %04d-%02d-%02d %02d:%02d:%02d\n", date.tm_year, date.tm_mon + 1,
              date.tm_mday, date.tm_hour, date.tm_min, date.tm_sec);
  std::printf("JD         %.6f\n", jd);
  std::printf("J2000.0    %.7f %+.7f\n", j2000[0], j2000[1]);
  std::printf("J%.3f  %.7f %+.7f\n", equinox, ofDate[0], ofDate[1]);
  return 0;
}
