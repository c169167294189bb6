/* The library's trace monitor, silent here.
 *
 * pm_enter(level, name): notes the entry into routine name at a trace level; 0.
 * pm_iexit(level, value): notes the exit at that level; returns value. */
#include "tcExtern.h"

int pm_enter(int level, const char *name)
{
    (void)level;
    (void)name;
    return 0;
}

int pm_iexit(int level, int value)
{
    (void)level;
    return value;
}
