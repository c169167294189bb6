/* Decimal floating-point numbers from a text (pointer and length).
 *
 * tr_af(str, len, &v)        one number filling the text (blanks aside);
 *                            returns its significant digits (>= 1 for a
 *                            number, 1 for zero), 0 for a blank text (errno
 *                            9 left unreported), -1 after reporting "Digit"
 *                            when other text follows.
 * tr_af1(str, len, v, n)     up to n numbers separated by blanks or one
 *                            separator character; returns the count or -1.
 * tr_afn(str, len, v, n)     as tr_af1, fewer than n is "Too few numbers".
 *
 * Significant digits exclude leading zeros; zeros after the point count only
 * when a non-zero digit came before it; trailing zeros count. A "D" exponent
 * scales the value like "E". End pointer and error record are process-wide
 * (one thread). */
#include "numberTextParse.h"
#include "conversionError.h"
#include "astroExtern.h"
#include <stdlib.h>
#include <string.h>

#define CLASS_DIGIT 4
#define CLASS_BLANK 8

/* Where the last scanned number ended. */
static const char *tr_end;

static int skip_class(const char *p, const char *e, unsigned char mask)
{
    return oscspan((const unsigned char *)p, (int)(e - p), mask, main_ascii);
}

static int is_blank(char c) { return main_ascii[(unsigned char)c] & CLASS_BLANK; }

/* The decimal value of [p, e), with D exponents read as E. */
static double convert(const char *p, const char *e)
{
    char small[64];
    size_t n = (size_t)(e - p);
    char *buf = n < sizeof(small) ? small : (char *)malloc(n + 1);
    double v;
    size_t i;
    if (!buf) return 0.;
    for (i = 0; i < n; i++) buf[i] = (p[i] == 'D' || p[i] == 'd') ? 'E' : p[i];
    buf[n] = '\0';
    v = strtod(buf, 0);
    if (buf != small) free(buf);
    return v;
}

static int traf(const char *str, int len, double *value)
{
    const char *p = str, *e = str + len, *p0;
    int nd;

    trerror->errnum = 0;
    *value = 0.;
    p += skip_class(p, e, CLASS_BLANK);
    if (p >= e) {
        trerror->errnum = 9;
        tr_end = e;
        return 0;
    }
    p0 = p;
    if (*p == '+' || *p == '-') p++;
    while (p < e && *p == '0') p++;
    if (p >= e) {
        tr_end = e;
        return 0;
    }
    nd = skip_class(p, e, CLASS_DIGIT);
    p += nd;
    if (p < e) {
        int k;
        if (*p == '.') {
            p++;
            if (nd == 0)
                while (p < e && *p == '0') p++;
        }
        k = skip_class(p, e, CLASS_DIGIT);
        nd += k;
        p += k;
        if (p < e && (*p == 'D' || *p == 'E' || *p == 'd' || *p == 'e')) {
            if (p == p0) trerror->errnum = 9;
            p++;
            if (p < e && (*p == '+' || *p == '-')) p++;
            p += skip_class(p, e, CLASS_DIGIT);
        }
    }
    if (p == p0) trerror->errnum = 9;
    *value = convert(p0, p);
    tr_end = p;
    return nd;
}

static int report(int errnum, const char *str, int len, const char *at)
{
    trerror->errnum = errnum;
    trerror->str = str;
    trerror->len = (short)len;
    trerror->offset = (short)(at - str);
    tr_error();
    return -1;
}

int tr_af(const char *str, int len, double *value)
{
    const char *e = str + len, *p;
    int nd = traf(str, len, value);
    p = tr_end;
    p += skip_class(p, e, CLASS_BLANK);
    if (p < e) return report(1, str, len, p);
    if (nd) return nd;
    return trerror->errnum == 0 ? 1 : 0;
}

int tr_af1(const char *str, int len, double values[], int n)
{
    const char *p = str, *e = str + len;
    int i = 0;

    trerror->errnum = 0;
    if (len > 0 && n > 0) {
        for (;;) {
            p += skip_class(p, e, CLASS_BLANK);
            if (p >= e) break;
            traf(p, (int)(e - p), &values[i]);
            if (trerror->errnum) return report(trerror->errnum, str, len, p);
            i++;
            p = tr_end;
            if (p >= e) break;
            if (!is_blank(*p) && *p != '+' && *p != '-' && *p != '.') p++;
            if (p >= e || i == n) break;
        }
    }
    if (p < e) p += skip_class(p, e, CLASS_BLANK);
    if (p < e) return report(7, str, len, p);
    return i;
}

int tr_afn(const char *str, int len, double values[], int n)
{
    int i = tr_af1(str, len, values, n);
    if (i >= 0 && i < n) report(8, str, len, str + len);
    return trerror->errnum ? -1 : i;
}
