// The ambient repository's time scale UnixTime80: 315532800 minus the Unix time, the
// negated number of seconds since 1980-01-01 00:00:00 UTC.
#pragma once
#include "ZelCString.h"

typedef double MJD_DATE;

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS..." (only 19 characters count) in the process's
// time zone; 0 when the text does not parse.
long stringToUnixTime(const ZelCString& dateString);
// 0 when stringToUnixTime gives 0.
long stringToUnixTime80(const ZelCString& dateString);
// Independent of the time zone.
long MjdToUnixTime80(MJD_DATE mjd);
