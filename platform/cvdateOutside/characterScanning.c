/* The library's character class table and string scanners.
 *
 * main_ascii: one entry per character code, holding class bits: 1 upper-case
 * letter, 2 lower-case letter, 4 decimal digit, 8 blank (space, tab, newline,
 * vertical tab, form feed, carriage return), 16 punctuation (the printable
 * ASCII characters that are neither letters, digits nor blank). Control
 * characters, delete and codes from 128 on carry no bit.
 *
 * oscspan(text, length, mask, table): leading characters (at most length)
 *   whose class in table shares a bit with mask.
 * oscskip(text, length, ch): leading characters (at most length) equal to ch.
 * oscfill(buffer, length, ch): fills length bytes with ch; returns length.
 * osccomp(a, b, n): 0 when the n bytes are equal; letter case counts.
 * oscopy(dest, src, n): copies n bytes (the areas may overlap); returns n.
 * oscopuc(dest, src, n, stop): copies at most n bytes, stopping before the
 *   first byte equal to stop; returns the number copied. */
#include <string.h>

#include "astroExtern.h"
#include "tcExtern.h"

/* clang-format off */
unsigned char main_ascii[256] = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  8,  8,  8,  8,  8,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     8, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
     4,  4,  4,  4,  4,  4,  4,  4,  4,  4, 16, 16, 16, 16, 16, 16,
    16,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, 16, 16, 16, 16, 16,
    16,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2, 16, 16, 16, 16,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
};
/* clang-format on */

int oscspan(const unsigned char *text, int length, unsigned char mask, const unsigned char *table)
{
    int n = 0;
    while (n < length && (table[text[n]] & mask)) n++;
    return n;
}

int oscskip(const unsigned char *text, int length, int ch)
{
    int n = 0;
    while (n < length && text[n] == ch) n++;
    return n;
}

int oscfill(char *buffer, int length, int ch)
{
    if (length > 0) memset(buffer, ch, (size_t)length);
    return length;
}

int osccomp(const char *a, const char *b, int n) { return n > 0 ? memcmp(a, b, (size_t)n) : 0; }

int oscopy(char *dest, const char *src, int n)
{
    if (n > 0) memmove(dest, src, (size_t)n);
    return n;
}

int oscopuc(char *dest, const char *src, int n, int stop)
{
    int i = 0;
    for (; i < n && (unsigned char)src[i] != stop; i++) dest[i] = src[i];
    return i;
}
