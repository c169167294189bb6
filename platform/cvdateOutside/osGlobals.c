/* The operating-system layer's globals: the last error number and message.
 * Process-wide, for one thread at a time. */
#include "osExtern.h"

int oserror = 0;
char *oserrmsg = 0;
