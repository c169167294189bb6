// The layer's error globals, which another unit of the library defines.
#include "osExtern.h"

extern "C" {
int oserror;
char *oserrmsg;
}
