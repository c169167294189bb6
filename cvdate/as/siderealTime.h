/* Greenwich mean and local sidereal time from Unix time. */
#ifndef CVDATE_AS_SIDEREALTIME_H
#define CVDATE_AS_SIDEREALTIME_H

#ifdef __cplusplus
extern "C" {
#endif

long uttogmst(long t);
long uttolst(long t, double dl);

#ifdef __cplusplus
}
#endif
#endif
