/* Greenwich mean and local sidereal time from Unix time. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

long uttogmst(long t);
long uttolst(long t, double dl);

#ifdef __cplusplus
}
#endif
