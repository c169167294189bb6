/* Globals of the library's operating-system layer that another unit
 * defines: the last error number and message. Process-wide, one thread. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

extern int oserror;
extern char *oserrmsg;

#ifdef __cplusplus
}
#endif
