/* FK4 B1950.0 <-> FK5 J2000.0 with proper motion, and record <-> angle form. */
#pragma once

#include "spos.h"

#ifdef __cplusplus
extern "C" {
#endif

int fk4_5s(const struct spos *sb, struct spos *sj);
/* All of sj is read before sb is written, so both may be one record. */
int fk5_4s(const struct spos *sj, struct spos *sb);
/* Reads only sb->u and overwrites sb->ud, so no motion need be set beforehand. */
int fk4_s0(struct spos *sb);
int fk4_5q(const double qb[2], const double vb[3], double qj[2], double vj[3]);
int fk5_4q(const double qj[2], const double vj[3], double qb[2], double vb[3]);
int fk4_qv0(const double qb[2], double vb[3]);
int tr_sqv(const struct spos *s, double q[2], double v[3]);
int tr_qvs(const double q[2], const double v[3], struct spos *s);

#ifdef __cplusplus
}
#endif
