/* Position pair (longitude or right ascension, latitude or declination, in
 * degrees) written as text at a precision P in decimal places of degrees.
 *
 * ed_o1(dest, coo, P, op)  op 0: "ddd.ddd" longitude in [0, 360);
 *                          op != 0: "+dd.ddd" latitude.
 * ed_o(dest, coo, P)       both, separated by one blank.
 * ed_q1(dest, coo, P, op)  op 0: right ascension "hh mm ss.s" (one
 *                          sexagesimal digit more than the declination);
 *                          op != 0: declination "+dd mm ss".
 * ed_q(dest, coo, P)       both, separated by one blank.
 *
 * P above 7 is taken as 7; a negative P gives "". Rounding is done once, by
 * half a unit of the last digit, then every field is truncated and written
 * zero-padded in its fixed width. dest must hold 28 bytes. Each returns the
 * text's length (terminated). */
#include "angleTextEdit.h"
#include <math.h>

#define MAX_P 7

/* Units per degree (or hour) for n sexagesimal digits. */
static const double units[] = {1., 10., 60., 600., 3600., 36000., 360000., 3600000., 36000000.};

/* Writes the last width digits of v; returns width. */
static int put_digits(char *dest, double v, int width)
{
    double m = fmod(floor(v), pow(10., width));
    int i;
    for (i = width - 1; i >= 0; i--) {
        dest[i] = (char)('0' + (int)fmod(m, 10.));
        m = floor(m / 10.);
    }
    return width;
}

static double frac(double x) { return x - floor(x); }

static int clamp_p(int P) { return P > MAX_P ? MAX_P : P; }

int ed_o1(char *dest, const double coo[2], int P, int op)
{
    char *p = dest;
    double x;

    if (P < 0) {
        *dest = '\0';
        return 0;
    }
    P = clamp_p(P);
    if (op == 0) {
        x = coo[0] + 0.5 / pow(10., P);
        if (x < 0.) x += 360.;
        if (x >= 360.) x -= 360.;
        p += put_digits(p, x, 3);
    } else {
        *p++ = coo[1] >= 0. ? '+' : '-';
        x = fabs(coo[1]) + 0.5 / pow(10., P);
        p += put_digits(p, x, 2);
    }
    if (P > 0) {
        *p++ = '.';
        p += put_digits(p, frac(x) * pow(10., P), P);
    }
    *p = '\0';
    return (int)(p - dest);
}

/* The sexagesimal tail: r digits left after a field whose value is x. */
static char *put_rest(char *p, double x, int r)
{
    if (r == 1) {
        *p++ = '.';
        p += put_digits(p, frac(x) * 10., 1);
    } else if (r >= 2) {
        double s = frac(x) * 60.;
        *p++ = ' ';
        p += put_digits(p, s, 2);
        if (r > 2) {
            *p++ = '.';
            p += put_digits(p, frac(s) * pow(10., r - 2), r - 2);
        }
    }
    return p;
}

int ed_q1(char *dest, const double coo[2], int P, int op)
{
    char *p = dest;
    double x, m;
    int r;

    if (P < 0) {
        *dest = '\0';
        return 0;
    }
    P = clamp_p(P);
    if (op == 0) {
        int n = P == 0 ? 2 : P + 1;
        x = coo[0] / 15. + 0.5 / units[n];
        if (x < 0.) x += 24.;
        if (x >= 24.) x -= 24.;
        p += put_digits(p, x, 2);
        *p++ = ' ';
        m = frac(x) * 60.;
        p += put_digits(p, m, 2);
        p = put_rest(p, m, n - 2);
    } else {
        *p++ = coo[1] >= 0. ? '+' : '-';
        x = fabs(coo[1]) + 0.5 / units[P];
        p += put_digits(p, x, 2);
        if (P == 1) {
            *p++ = '.';
            p += put_digits(p, frac(x) * 10., 1);
        } else if (P >= 2) {
            *p++ = ' ';
            m = frac(x) * 60.;
            p += put_digits(p, m, 2);
            p = put_rest(p, m, P - 2);
        }
    }
    *p = '\0';
    r = (int)(p - dest);
    return r;
}

int ed_o(char *dest, const double coo[2], int P)
{
    int n = ed_o1(dest, coo, P, 0);
    dest[n] = ' ';
    return n + 1 + ed_o1(dest + n + 1, coo, P, 1);
}

int ed_q(char *dest, const double coo[2], int P)
{
    int n = ed_q1(dest, coo, P, 0);
    dest[n] = ' ';
    return n + 1 + ed_q1(dest + n + 1, coo, P, 1);
}
