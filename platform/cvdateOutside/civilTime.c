/* Civil time records and the clock of the library.
 *
 * Records follow the library's convention: tm_year is the full astronomical
 * year (0 is 1 BC), tm_mon 0..11, proleptic Gregorian calendar, universal
 * time. Days are counted with the civil-from-days algorithms of H. Hinnant
 * ("chrono-compatible low-level date algorithms"), exact for every year.
 *
 * tr_tm(T): carries fields outside their ranges (seconds, minutes, hours,
 *   days, months; negative values borrow) into the larger ones, sets tm_wday
 *   (0 Sunday) and tm_yday, clears tm_isdst; 0, or -1 when the year leaves
 *   the range of an int (T is then unchanged).
 * tr_itm(t, T): Unix time t into a record; 0.
 * tr_tmi(T, t): a record, whose fields may lie outside their ranges, into
 *   Unix time *t; T is not changed. 0, or -1 when the instant lies outside
 *   the 32-bit range (then *t is not written).
 * oshtime(): the current Unix time. */
#include <limits.h>
#include <string.h>
#include <time.h>

#include "astroExtern.h"
#include "cvdateOutside.h"

static int clockFixed = 0;
static long fixedNow = 0;

static long long floorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

/* Days from 1970-01-01 of year y, month m (1..12), day d (1..31). */
static long long daysFromCivil(long long y, long long m, long long d)
{
    y -= m <= 2;
    const long long era = floorDiv(y, 400);
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void civilFromDays(long long z, long long *y, long long *m, long long *d)
{
    z += 719468;
    const long long era = floorDiv(z, 146097);
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

static long long recordSeconds(const struct tm *T)
{
    long long year = T->tm_year + floorDiv(T->tm_mon, 12);
    long long mon = T->tm_mon - 12 * floorDiv(T->tm_mon, 12);
    long long days = daysFromCivil(year, mon + 1, 1) + T->tm_mday - 1;
    return days * 86400LL + T->tm_hour * 3600LL + T->tm_min * 60LL + T->tm_sec;
}

static int fillRecord(long long secs, struct tm *T)
{
    long long days = floorDiv(secs, 86400), rest = secs - days * 86400, y, m, d;
    civilFromDays(days, &y, &m, &d);
    if (y < INT_MIN || y > INT_MAX) return -1;
    memset(T, 0, sizeof *T);
    T->tm_year = (int)y;
    T->tm_mon = (int)(m - 1);
    T->tm_mday = (int)d;
    T->tm_hour = (int)(rest / 3600);
    T->tm_min = (int)(rest % 3600 / 60);
    T->tm_sec = (int)(rest % 60);
    T->tm_wday = (int)(days + 4 - 7 * floorDiv(days + 4, 7)); /* 1970-01-01 was a Thursday */
    T->tm_yday = (int)(days - daysFromCivil(y, 1, 1));
    return 0;
}

int tr_tm(struct tm *T) { return fillRecord(recordSeconds(T), T); }

int tr_itm(long t, struct tm *T) { return fillRecord(t, T); }

int tr_tmi(struct tm *T, long *t)
{
    long long s = recordSeconds(T);
    if (s < -2147483648LL || s > 2147483647LL) return -1;
    *t = (long)s;
    return 0;
}

long oshtime(void) { return clockFixed ? fixedNow : (long)time(NULL); }

void cvdateOutsideFixClock(long t)
{
    clockFixed = 1;
    fixedNow = t;
}

void cvdateOutsideFreeClock(void) { clockFixed = 0; }
