/* strsglen(s, c)     characters before the first c; s is cut there.
 * strtolower(d, s)   s copied to d with A-Z lowered, terminator not copied
 *                    (d may be s); returns the letters changed.
 * truelen(s)         leading letters, digits, ".", "-", "_"; s is cut there.
 * strin(s1, s2)      1 when s2 occurs in s1 (an empty s2 always does).
 * strgetline(buf)    one line of standard input without its line feed,
 *                    terminated; returns its length. At end of input it
 *                    keeps what was read. buf must hold the longest line. */
#include "systemStringTools.h"
#include <stdio.h>
#include <string.h>

int strsglen(char *str, char cha)
{
    int n = 0;
    while (str[n] && str[n] != cha) n++;
    str[n] = '\0';
    return n;
}

int strtolower(char *s1, const char *s2)
{
    int changed = 0;
    for (; *s2; s1++, s2++) {
        if (*s2 >= 'A' && *s2 <= 'Z') {
            *s1 = (char)(*s2 - 'A' + 'a');
            changed++;
        } else
            *s1 = *s2;
    }
    return changed;
}

static int is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

int truelen(char *string)
{
    int n = 0;
    while (is_name_char(string[n])) n++;
    string[n] = '\0';
    return n;
}

int strin(const char *s1, const char *s2) { return strstr(s1, s2) != NULL; }

int strgetline(char *buf)
{
    int n = 0, c;
    while ((c = getchar()) != EOF && c != '\n') buf[n++] = (char)c;
    buf[n] = '\0';
    return n;
}
