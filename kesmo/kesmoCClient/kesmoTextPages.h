/* The fixed texts the archive-server client programs print: the licence and the
 * manual pages. Each call returns the same static text, assembled on the first
 * call; the caller reads it and does not free it. Make the first call before a
 * second thread can. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The size of each page's buffer, its terminating NUL included. */
#define KESMO_TEXT_PAGE_SIZE 32768

const char* _kesmoLicense(void);       /* licence page */
const char* _kesmoManPage(void);       /* client manual, short options */
const char* kesmoArchCliManPage(void); /* archive server manual */
const char* _kesmoManPageX(void);      /* client manual, long options */

#ifdef __cplusplus
}
#endif
