/* Julian Date conversions.
 *
 * itojd(t)       given Unix time t (s since 1970-01-01 UTC), returns JD (days).
 * tr_jdi(jd, t)  given JD, stores Unix time (truncated toward zero) in *t;
 *                returns 0, or -1 when outside the 32-bit range (*t untouched).
 * tr_jdtm(jd, T) given JD, fills the civil record T rounded to the nearest
 *                second; returns 0.
 * tmtojd(T)      given a civil record (normalised first), returns its JD.
 *
 * Algorithm: the integer Gregorian calendar of Fliegel & van Flandern
 * (Comm. ACM 11, 657, 1968) counted from March, with whole 400-year cycles
 * (146097 days) added so that every division works on non-negative values. */
#include "julianDate.h"
#include "astroExtern.h"

#define JD_UNIX_EPOCH 2440587.5
#define DAYS_400Y 146097L

double itojd(long t) { return (double)t / 86400. + JD_UNIX_EPOCH; }

int tr_jdi(double jd, long *t)
{
    double x = (jd - JD_UNIX_EPOCH) * 86400.;
    if (!(x > -2147483648.) || !(x < 2147483647.)) return -1;
    *t = (long)x;
    return 0;
}

int tr_jdtm(double jd, struct tm *T)
{
    double x = jd + 0.5 + 0.5 / 86400.;
    long j = (long)x, year = -4712, q, g, e, d10, s;
    if (x < 0) j -= 1;
    double frac = x - (double)j;
    while (j <= 4480) {
        j += DAYS_400Y;
        year -= 400;
    }
    q = (4 * j - 17918) / DAYS_400Y;
    g = (6 * q / 4 + 1) / 2;
    e = 4 * (j + g);
    T->tm_year = (int)(year + (e - 148) / 1461);
    d10 = ((e - 385) % 1461) / 4 * 10 + 5;
    T->tm_mon = (int)((d10 / 306 + 2) % 12);
    T->tm_mday = (int)((d10 % 306) / 10 + 1);
    s = (long)(frac * 86400.);
    T->tm_hour = (int)(s / 3600);
    T->tm_min = 0;
    T->tm_sec = (int)(s % 3600);
    tr_tm(T);
    return 0;
}

double tmtojd(struct tm *T)
{
    long y, b = 0, yp, m, days;
    tr_tm(T);
    y = T->tm_year;
    if (y <= -4712) {
        long n = (-4712 - y) / 400 + 1;
        y += 400 * n;
        b = -DAYS_400Y * n;
    }
    yp = (T->tm_mon < 2) ? y - 1 : y;
    m = (T->tm_mon + 10) % 12;
    days = b + T->tm_mday + (306 * m + 5) / 10 + 96 + 1461 * (yp + 4712) / 4 -
           3 * ((yp + 4900) / 100) / 4;
    return (double)days + (T->tm_sec + 60. * T->tm_min + 3600. * T->tm_hour + 43200.) / 86400.;
}
