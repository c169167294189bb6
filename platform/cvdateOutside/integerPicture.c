/* The library's integer picture editor.
 *
 * ed_pic(dest, pic, n): writes the long n at dest by the picture pic (a
 *   terminated text, not changed), one output character per picture
 *   character: a digit or a sign character ("+", "-") is a digit position,
 *   which takes the digits of |n| from the right, the unfilled ones "0"; a
 *   backslash and the character after it give that character; every other
 *   character stands for itself. Digits of n beyond the positions are lost.
 *   No terminator is written. Returns the number of characters written. */
#include <stddef.h>

#include "cvdateOutside.h"
#include "tcExtern.h"

static CvdateOutsidePictureTrace pictureTrace = NULL;
static void *pictureContext = NULL;

static int isPosition(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }

/* The number of digit positions of pic. */
static int positions(const char *pic)
{
    int k = 0;
    for (const char *p = pic; *p; p++) {
        if (*p == '\\' && p[1]) {
            p++;
        } else if (isPosition(*p)) {
            k++;
        }
    }
    return k;
}

int ed_pic(char *dest, const char *pic, long n)
{
    if (pictureTrace) pictureTrace(pic, n, pictureContext);
    /* The decimal digits of |n|, least significant first. */
    char digits[24];
    int ndigits = 0;
    unsigned long v = n < 0 ? 0UL - (unsigned long)n : (unsigned long)n;
    for (; v; v /= 10) digits[ndigits++] = (char)('0' + v % 10);
    int left = positions(pic), len = 0;
    for (const char *p = pic; *p; p++) {
        if (*p == '\\' && p[1]) {
            dest[len++] = *++p;
        } else if (isPosition(*p)) {
            left--;
            dest[len++] = left < ndigits ? digits[left] : '0';
        } else {
            dest[len++] = *p;
        }
    }
    return len;
}

void cvdateOutsideTracePictures(CvdateOutsidePictureTrace trace, void *context)
{
    pictureTrace = trace;
    pictureContext = context;
}
