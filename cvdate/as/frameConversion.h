/* Conversion of positions between FK4, galactic, supergalactic, ecliptic
 * and FK5 frames, equinoxes and epochs. */
#pragma once

#include "spos.h"

#ifdef __cplusplus
extern "C" {
#endif

int tr_ss(const struct spos *s0, struct spos *s1);

/* Number of cached matrices built so far (for diagnostics). */
extern long tr_ss_builds;

#ifdef __cplusplus
}
#endif
