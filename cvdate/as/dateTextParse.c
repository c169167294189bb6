/* Date text parsing.
 *
 * tr_atm(str, len, T)  reads up to six fields (day/month/year in either
 *     order, numeric or named month; then hour, minute, second) separated by
 *     any blanks or punctuation into the civil record T (full year, tm_mon
 *     0..11). Returns the number of fields, 0 for a blank text and -2 for
 *     separators only (T = now in both cases), -1 for an invalid date.
 * tr_at(str, len, t)   the same into Unix time *t; two-digit years are
 *     1900..1999. Returns as tr_atm, or -1 when the record cannot be
 *     converted. */
#include "dateTextParse.h"
#include "astroExtern.h"
#include <limits.h>
#include <string.h>

#define CLASS_LETTER 3
#define CLASS_DIGIT 4
#define CLASS_BLANK 8
#define CLASS_SEPARATOR (8 | 16)

static const struct {
    int month;
    char name[4];
} monthNames[] = {{0, "Jan"},  {1, "Feb"},  {2, "Mar"}, {3, "Apr"}, {4, "May"},
                  {5, "Jun"},  {6, "Jul"},  {7, "Aug"}, {8, "Sep"}, {9, "Oct"},
                  {10, "Nov"}, {11, "Dec"}, {1, "Fev"}, {3, "Avr"}, {4, "Mai"},
                  {5, "Jui"},  {7, "Aou"},  {9, "Okt"}, {11, "Dez"}};

static int span(const char *p, int n, unsigned char mask)
{
    return oscspan((const unsigned char *)p, n, mask, main_ascii);
}

static void setNow(struct tm *T) { tr_itm(oshtime(), T); }

static int lookupMonth(const char *word, int n)
{
    if (n < 3) return -1;
    for (size_t k = 0; k < sizeof monthNames / sizeof monthNames[0]; k++)
        if (osccomp(word, monthNames[k].name, 3) == 0) return monthNames[k].month;
    return -1;
}

static void storeNumber(struct tm *T, int field, long v)
{
    int iv = (int)v;
    switch (field) {
    case 0:
        if (v > 31)
            T->tm_year = iv;
        else
            T->tm_mday = iv;
        break;
    case 1:
        if (T->tm_mon < 0)
            T->tm_mon = iv - 1;
        else
            T->tm_mday = iv;
        break;
    case 2:
        if (T->tm_mday == 0)
            T->tm_mday = iv;
        else
            T->tm_year = iv;
        break;
    case 3:
        T->tm_hour = iv;
        break;
    case 4:
        T->tm_min = iv;
        break;
    default:
        T->tm_sec = iv;
        break;
    }
}

int tr_atm(const char *str, int len, struct tm *T)
{
    int pos, i = 0, n;
    if (len < 0) len = 0;
    pos = span(str, len, CLASS_BLANK);
    if (pos >= len) {
        setNow(T);
        return 0;
    }
    pos += span(str + pos, len - pos, CLASS_SEPARATOR);
    if (pos >= len) {
        setNow(T);
        return -2;
    }
    memset(T, 0, sizeof *T);
    T->tm_mon = -1;
    while (pos < len && i <= 5) {
        unsigned char c = (unsigned char)str[pos];
        if (main_ascii[c] & CLASS_DIGIT) {
            long v = 0;
            n = span(str + pos, len - pos, CLASS_DIGIT);
            /* Saturate: a run of digits must not overflow. */
            for (int k = 0; k < n; k++) v = v > 99999999L ? v : v * 10 + (str[pos + k] - '0');
            storeNumber(T, i, v);
            i++;
        } else if (main_ascii[c] & CLASS_LETTER) {
            n = span(str + pos, len - pos, CLASS_LETTER);
            if (i <= 1) {
                int m = lookupMonth(str + pos, n);
                if (m >= 0) {
                    T->tm_mon = m;
                    i++;
                } else if (i == 1) {
                    i = 2;
                }
            }
        } else {
            break;
        }
        pos += n;
        pos += span(str + pos, len - pos, CLASS_SEPARATOR);
    }
    pos += span(str + pos, len - pos, CLASS_BLANK);
    n = tr_tm(T);
    return (i != 0 && pos >= len && n == 0) ? i : -1;
}

int tr_at(const char *str, int len, long *t)
{
    struct tm T;
    int fields;
    *t = LONG_MIN;
    if (len <= 0) {
        *t = oshtime();
        return 0;
    }
    fields = tr_atm(str, len, &T);
    if (fields <= 0) {
        *t = oshtime();
        return fields;
    }
    if (T.tm_year < 100) T.tm_year += 1900;
    if (tr_tmi(&T, t) < 0) return -1;
    return fields;
}
