/* Conversion error record and its report.
 *
 * tr_errs()   completes the record (standard message from its number,
 *             "Undefined" when none) and returns it; null when no error.
 * tr_error()  formats "<msg>? <text before>^<faulty char>^<rest>" and hands
 *             it to the error handler; returns the error number, 0 when
 *             there is no error.
 * The record and the report buffer are process-wide (one thread). */
#include "conversionError.h"
#include "astroExtern.h"
#include <string.h>

static struct trerr_s record;
struct trerr_s *trerror = &record;

static const char *const messages[] = {"",
                                       "Digit",
                                       "Octal",
                                       "Hexadecimal",
                                       "Floating number",
                                       "Too large number",
                                       "Too small number",
                                       "Too many numbers",
                                       "Too few numbers",
                                       "No number",
                                       "Sexagesimal",
                                       "Spectral Temp. Class",
                                       "Spectral Lum. Class",
                                       "Hubble Morph. Class"};
#define LAST_STANDARD 13

static char *report;

struct trerr_s *tr_errs(void)
{
    if (trerror->errnum == 0) return 0;
    if (trerror->errnum > LAST_STANDARD) trerror->errnum = -1;
    if (trerror->errnum > 0) trerror->msg = messages[trerror->errnum];
    if (!trerror->msg) trerror->msg = "Undefined";
    return trerror;
}

int tr_error(void)
{
    struct trerr_s *e = tr_errs();
    int mlen, len, offset;
    char *p;
    if (!e) return 0;
    mlen = (int)strlen(e->msg);
    len = e->len > 0 ? e->len : 0;
    /* An offset outside the text would read beyond it. */
    offset = e->offset < 0 ? 0 : (e->offset > len ? len : e->offset);
    report = osmmexp(report, mlen + len + 5);
    if (!report) return e->errnum;
    p = report;
    p += oscopy(p, e->msg, mlen);
    p += oscopy(p, "? ", 2);
    if (len > 0) {
        p += oscopy(p, e->str, offset);
        *p++ = '^';
        if (offset < len) {
            *p++ = e->str[offset];
            *p++ = '^';
            p += oscopy(p, e->str + offset + 1, len - offset - 1);
        }
    }
    *p = '\0';
    eh_put1(report);
    return e->errnum;
}
