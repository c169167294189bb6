/* Angles written as decimal degrees or blank-separated sexagesimal fields.
 *
 * tr_aq(str, len, coo)   pair: right ascension in hours, declination; coo in
 *                        degrees, coo[0] in [0, 360). Returns the precision
 *                        (smaller of the two; the hours' one lowered by one
 *                        for the factor 15) or -1 after reporting.
 * tr_ao(str, len, coo)   the same with the first angle in degrees.
 * tr_aoq(..., flag)      common parser, flag non-zero for hours; reports
 *                        nothing, -1 with trerror set.
 * tr_ao0(str, len, &g)   one signed angle in degrees (not reduced).
 *
 * Precision: decimal places of the last field, +2 with a minutes field, +4
 * with a seconds field. Each integer and fraction part is accumulated in an
 * unsigned 32-bit integer (nine digits always fit). One thread at a time. */
#include "positionTextParse.h"
#include "conversionError.h"
#include "astroExtern.h"
#include <math.h>
#include <stdint.h>

#define CLASS_DIGIT 4
#define CLASS_BLANK 8

static const char *skip_blanks(const char *p, const char *e)
{
    return p + oscspan((const unsigned char *)p, (int)(e - p), CLASS_BLANK, main_ascii);
}

static int is_digit(char c) { return main_ascii[(unsigned char)c] & CLASS_DIGIT; }

/* Unsigned decimal number at p; returns the position after it. */
static const char *tr_afa(const char *p, const char *e, double *value, int *ndec)
{
    uint32_t i = 0, f = 0;
    int k = 0;
    for (; p < e && is_digit(*p); p++) i = i * 10u + (uint32_t)(*p - '0');
    *value = i;
    *ndec = 0;
    if (p < e && *p == '.') {
        for (p++; p < e && is_digit(*p); p++, k++) f = f * 10u + (uint32_t)(*p - '0');
        *ndec = k;
        if (f) *value = i + f / pow(10., k);
    }
    return p;
}

/* One signed angle from *pp to e; *pp moves past it on success. */
static int ag0(const char **pp, const char *e, double *angle)
{
    const char *p = skip_blanks(*pp, e);
    double sign = 1., v, x;
    int nd, dec;

    trerror->errnum = 9;
    if (p >= e) return -1;
    if (*p == '+' || *p == '-') {
        if (*p == '-') sign = -1.;
        p = skip_blanks(p + 1, e);
        if (p >= e) return -1;
    }
    trerror->errnum = 0;
    p = skip_blanks(tr_afa(p, e, &v, &dec), e);
    nd = dec;
    if (p < e && dec == 0) {
        p = skip_blanks(tr_afa(p, e, &x, &dec), e);
        v += x / 60.;
        nd = dec;
        if (p >= e)
            nd += 2;
        else {
            p = skip_blanks(tr_afa(p, e, &x, &dec), e);
            v += x / 3600.;
            nd = dec + 4;
        }
    }
    v *= sign;
    if (trerror->errnum) return -1;
    *angle = v;
    *pp = p;
    return nd;
}

/* Where the second angle's sign stands, or null. */
static const char *second_sign(const char *p, const char *e)
{
    for (p++; p < e && (is_digit(*p) || main_ascii[(unsigned char)*p] & CLASS_BLANK); p++)
        ;
    if (p < e && *p == '.')
        for (p++; p < e && (is_digit(*p) || main_ascii[(unsigned char)*p] & CLASS_BLANK); p++)
            ;
    return (p < e && (*p == '+' || *p == '-')) ? p : 0;
}

int tr_aoq(const char *str, int len, double coo[2], int flag)
{
    const char *e = str + len, *p, *sign2;
    int n1, n2;

    coo[0] = coo[1] = 0.;
    trerror->errnum = 9;
    p = skip_blanks(str, e);
    if (p >= e) return -1;
    sign2 = second_sign(p, e);

    trerror->errnum = -1;
    trerror->msg = "RA(longitude)";
    p = str;
    n1 = ag0(&p, sign2 ? sign2 : e, &coo[0]);
    if (n1 < 0) return -1;
    if (flag) {
        coo[0] *= 15.;
        if (n1 > 0) n1--;
    }
    while (coo[0] < 0.) coo[0] += 360.;
    while (coo[0] >= 360.) coo[0] -= 360.;

    trerror->msg = "Dec(latitude)";
    if (sign2) p = sign2;
    n2 = ag0(&p, e, &coo[1]);
    if (n2 >= 0 && (coo[1] < -90. || coo[1] > 90.)) {
        trerror->errnum = -1;
        n2 = -1;
    }
    return n1 < n2 ? n1 : n2;
}

static int report_whole(const char *str, int len, int result)
{
    if (result < 0) {
        trerror->str = str;
        trerror->len = (short)len;
        trerror->offset = (short)len;
        tr_error();
    }
    return result;
}

int tr_aq(const char *str, int len, double coo[2])
{
    return report_whole(str, len, tr_aoq(str, len, coo, 1));
}

int tr_ao(const char *str, int len, double coo[2])
{
    return report_whole(str, len, tr_aoq(str, len, coo, 0));
}

int tr_ao0(const char *str, int len, double *g1)
{
    const char *p = str;
    return report_whole(str, len, ag0(&p, str + len, g1));
}
