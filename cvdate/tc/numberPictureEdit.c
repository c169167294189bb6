/* ed_fpic(dest, pic, value): writes value by the picture pic (at most 31
 * characters; longer ones are cut there) into dest and returns the length.
 *
 * Picture: digits mark positions (integer before ".", decimals after), "+"
 * or "-" a sign position (also an integer position), "D"/"E"/"d"/"e" the
 * exponent part, "\" escapes the next character, "&" ends the scan. The
 * value is split into the integer part, groups of up to nine decimals and the
 * exponent, each written by the integer editor ed_pic. Rounding is at the
 * last decimal; with an exponent the mantissa fills the integer positions
 * (d = integer positions - 1, exponent a multiple of max(d, 1)). A negative
 * value gets "-" at the sign position (moved left past digits) or "~" over
 * the first character. Working values are process-wide (one thread). */
#include "numberPictureEdit.h"
#include "tcExtern.h"
#include <limits.h>
#include <math.h>
#include <string.h>

#define PIC_MAX 31
#define CLASS_DIGIT 4
#define GROUP 9

struct picture {
    char work[PIC_MAX + 1];
    int point; /* index of ".", -1 when none */
    int expo;  /* index of the exponent letter, -1 when none */
    int sign;  /* output position of the last sign, -1 when none */
    int d;     /* integer positions - 1, in 0..9 */
    int ndec;  /* decimal positions */
};

static int is_digit(char c) { return main_ascii[(unsigned char)c] & CLASS_DIGIT; }

static void scan(struct picture *pc, const char *pic)
{
    int i, esc = 0, nint = 0;
    size_t n = strlen(pic);
    if (n > PIC_MAX) n = PIC_MAX;
    memcpy(pc->work, pic, n);
    pc->work[n] = '\0';
    pc->point = pc->expo = pc->sign = -1;
    pc->ndec = 0;
    for (i = 0; pc->work[i]; i++) {
        char c = pc->work[i];
        if (c == '\\') {
            esc++;
            if (!pc->work[++i]) break;
        } else if (c == '&')
            break;
        else if (c == 'D' || c == 'E' || c == 'd' || c == 'e') {
            pc->expo = i;
            break;
        } else if (c == '.' && pc->point < 0)
            pc->point = i;
        else if (c == '+' || c == '-') {
            pc->sign = i - esc;
            nint++;
        } else if (is_digit(c)) {
            if (pc->point < 0)
                nint++;
            else
                pc->ndec++;
        }
    }
    pc->d = nint - 1;
    if (pc->d < 0) pc->d = 0;
    if (pc->d > 9) pc->d = 9;
}

/* Brings a into [10^(d-step), 10^d); returns the exponent taken out. */
static int normalise(double *a, int d)
{
    int step = d ? d : 1, k = 0;
    double A = pow(10., d), B = pow(10., step);
    if (*a == 0.) return 0;
    while (*a >= A) {
        *a /= B;
        k += step;
    }
    while (*a < A / B) {
        *a *= B;
        k -= step;
    }
    return k;
}

/* The integer editor takes a long: keep the cast defined. */
static long to_long(double x)
{
    if (x >= (double)LONG_MAX) return LONG_MAX;
    return (long)x;
}

/* Index just after the ninth digit position following from. */
static int group_end(const char *w, int from)
{
    int i = from + 1, n = 0;
    for (; w[i]; i++) {
        if (w[i] == '\\') {
            if (!w[++i]) break;
        } else if (is_digit(w[i]) && ++n == GROUP)
            return i + 1;
    }
    return i;
}

static int edit_decimals(char *dest, struct picture *pc, double fr)
{
    int len = 0, pos = pc->point, left = pc->ndec;
    for (;;) {
        if (left > GROUP) {
            int end = group_end(pc->work, pos);
            char keep = pc->work[end];
            double v = fr * 1e9;
            pc->work[end] = '\0';
            len += ed_pic(dest + len, pc->work + pos, to_long(floor(v)));
            pc->work[end] = keep;
            fr = v - floor(v);
            pos = end;
            left -= GROUP;
            if (!keep) return len;
        } else
            return len + ed_pic(dest + len, pc->work + pos, to_long(floor(fr * pow(10., left))));
    }
}

int ed_fpic(char *dest, const char *pic, double value)
{
    struct picture pc;
    double a = fabs(value), ip, fr, half;
    int k = 0, len, n;

    scan(&pc, pic);
    if (pc.expo >= 0) k = normalise(&a, pc.d);
    if (a != 0.) {
        half = 0.5;
        for (n = pc.ndec; n > GROUP; n -= GROUP) half *= 1e-9;
        a += half * pow(10., -n);
    }
    if (pc.expo >= 0) {
        k += normalise(&a, pc.d);
        pc.work[pc.expo] = '\0';
    }
    fr = modf(a, &ip);
    if (pc.point >= 0) pc.work[pc.point] = '\0';
    len = ed_pic(dest, pc.work, to_long(ip));
    if (value < 0. && len > 0) {
        if (pc.sign >= 0) {
            int s = pc.sign < len ? pc.sign : len - 1;
            while (s > 0 && is_digit(dest[s])) s--;
            dest[s] = '-';
        } else
            dest[0] = '~';
    }
    if (pc.point >= 0) {
        pc.work[pc.point] = '.';
        len += edit_decimals(dest + len, &pc, fr);
    }
    if (pc.expo >= 0) len += ed_pic(dest + len, pic + pc.expo, k);
    dest[len] = '\0';
    return len;
}
