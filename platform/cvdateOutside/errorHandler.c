/* The library's error handler.
 *
 * eh_put1(text): hands one terminated text to the handler; 0.
 * eh_ed_str2(prefix, text, length): hands prefix followed by the first length
 *   bytes of text (no terminator needed) to the handler as one text; 0, or -1
 *   when memory runs out.
 * The handler writes each text as one line on standard error, unless a sink
 * was set with cvdateOutsideSetReportSink. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "astroExtern.h"
#include "cvdateOutside.h"
#include "tcExtern.h"

static CvdateOutsideReportSink reportSink = NULL;
static void *reportContext = NULL;

static void report(const char *text)
{
    if (reportSink) {
        reportSink(text, reportContext);
    } else {
        fprintf(stderr, "%s\n", text);
    }
}

int eh_put1(const char *text)
{
    report(text);
    return 0;
}

int eh_ed_str2(const char *prefix, const char *text, int length)
{
    size_t plen = strlen(prefix), tlen = length > 0 ? (size_t)length : 0;
    char *whole = malloc(plen + tlen + 1);
    if (!whole) return -1;
    memcpy(whole, prefix, plen);
    if (tlen) memcpy(whole + plen, text, tlen);
    whole[plen + tlen] = '\0';
    report(whole);
    free(whole);
    return 0;
}

void cvdateOutsideSetReportSink(CvdateOutsideReportSink sink, void *context)
{
    reportSink = sink;
    reportContext = context;
}
