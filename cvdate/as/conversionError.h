/* The process-wide record of the last failed text conversion. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The error number field cannot be called errno: <errno.h> makes that a
 * macro in every unit that includes it. */
struct trerr_s {
    int errnum;      /* 0 none; 1..13 standard; negative: message in msg */
    const char *msg; /* message, from the table for standard errors */
    const char *str; /* text being converted, not necessarily terminated */
    short len;       /* its length */
    short offset;    /* where conversion stopped */
};

extern struct trerr_s *trerror;

struct trerr_s *tr_errs(void);
int tr_error(void);

#ifdef __cplusplus
}
#endif
