/* tr_ss(s0, s1): position and proper motion of record s0 converted into the
 * frame, equinox and epoch named by s1 (which receives u and ud only; s1 may
 * be s0). Epochs and equinoxes are Julian years; the FK4 side works in
 * Besselian years. Returns 1, or 0 for a frame code outside 1..5 (s1 then
 * untouched).
 *
 * Different frames meet in FK5 at J2000.0; FK4 reaches it through B1950.0
 * and the Standish 6x6 matrices (fk4_5s / fk5_4s), with the E-terms of
 * aberration (Explanatory Supplement 1961, sect. 2D) removed at the source
 * equinox and restored at B1950.0. Proper motion is applied linearly along
 * the unit vector. The matrices are cached process-wide (one thread). */
#include "frameConversion.h"
#include "astroExtern.h"
#include "besselianPrecession.h"
#include "besselianToJulian.h"
#include "degreeTrig.h"
#include "julianPrecession.h"
#include "rotationMatrix.h"
#include <math.h>

#define NO_KEY -99999999.
#define B1950_JULIAN 1949.9997904422992

/* Matrices keyed on one equinox keep the other key fixed. */
typedef struct {
    double key0, key1;
    double R[3][3];
} CachedMatrix;

static CachedMatrix fk4Same = {NO_KEY, NO_KEY, {{0}}};
static CachedMatrix fk5Same = {NO_KEY, NO_KEY, {{0}}};
static CachedMatrix fk4Source = {NO_KEY, NO_KEY, {{0}}};
static CachedMatrix fk4Target = {NO_KEY, NO_KEY, {{0}}};
static CachedMatrix fk5Source = {NO_KEY, NO_KEY, {{0}}};
static CachedMatrix fk5Target = {NO_KEY, NO_KEY, {{0}}};
static CachedMatrix eclSource = {NO_KEY, NO_KEY, {{0}}};
static CachedMatrix eclTarget = {NO_KEY, NO_KEY, {{0}}};
static double superMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
static struct spos work;

/* Counts matrix builds, so that tests can see the caches at work. */
long tr_ss_builds = 0;

static double besselianYear(double julianYear)
{
    return 1900. + ((julianYear - 2000.) * 365.25 + 2451545. - 2415020.31352) / 365.242198781;
}

static void normalise(double v[3], double n)
{
    for (int i = 0; i < 3; i++) v[i] /= n;
}

static double length(const double v[3]) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

static void propagate(double years)
{
    double n;
    for (int i = 0; i < 3; i++) work.u[i] += years * work.ud[i];
    n = length(work.u);
    normalise(work.u, n);
    normalise(work.ud, n);
}

/* E-terms of aberration of year y, removed (sign -1) or added (+1). */
static void shiftEterms(double y, int sign)
{
    double t = (y - 1900.) / 100.;
    double eps = 23.452 - 0.013 * t;
    double e = (0.016751 - 0.000042 * t) * 9.9367412080210489e-05;
    double L = 281.221 + 1.719 * t;
    double ev[3] = {e * sind(L), -e * cosd(L) * cosd(eps), -e * cosd(L) * sind(eps)};
    for (int i = 0; i < 3; i++) work.u[i] += sign * ev[i];
    normalise(work.u, length(work.u));
}

static void rotate(double R[3][3], int transposed)
{
    if (transposed) {
        tr_uu1(work.u, work.u, R);
        tr_uu1(work.ud, work.ud, R);
    } else {
        tr_uu(work.u, work.u, R);
        tr_uu(work.ud, work.ud, R);
    }
}

enum Builder { BY_PREB, BY_PREJ, BY_ECL };

static double (*cached(CachedMatrix *c, enum Builder how, double eq0, double eq1))[3]
{
    if (c->key0 != eq0 || c->key1 != eq1) {
        c->key0 = eq0;
        c->key1 = eq1;
        tr_ss_builds++;
        if (how == BY_PREB)
            preb_R(c->R, eq0, eq1);
        else if (how == BY_PREJ)
            prej_R(c->R, eq0, eq1);
        else
            ecl_R(c->R, eq0);
    }
    return c->R;
}

static double (*superGalactic(void))[3]
{
    if (superMatrix[0][1] == 0.) {
        tr_ss_builds++;
        tr_RR(gal_2000, superMatrix, supergal);
    }
    return superMatrix;
}

static double (*fk5SourceMatrix(double eq))[3] { return cached(&fk5Source, BY_PREJ, eq, 2000.); }
static double (*fk5TargetMatrix(double eq))[3] { return cached(&fk5Target, BY_PREJ, 2000., eq); }

static int toFk5J2000(const struct spos *s0)
{
    switch (s0->frame) {
    case SPOS_FK4:
        propagate(1950. - besselianYear(s0->epoch));
        shiftEterms(s0->equinox, -1);
        rotate(cached(&fk4Source, BY_PREB, besselianYear(s0->equinox), 1950.), 0);
        shiftEterms(B1950_JULIAN, +1);
        fk4_5s(&work, &work);
        return 1;
    case SPOS_GAL:
        propagate(2000. - s0->epoch);
        rotate(gal_2000, 1);
        return 1;
    case SPOS_SGAL:
        propagate(2000. - s0->epoch);
        rotate(superGalactic(), 1);
        return 1;
    case SPOS_ECL:
        propagate(2000. - s0->epoch);
        rotate(cached(&eclSource, BY_ECL, s0->equinox, 0.), 1);
        rotate(fk5SourceMatrix(s0->equinox), 0);
        return 1;
    case SPOS_FK5:
        propagate(2000. - s0->epoch);
        rotate(fk5SourceMatrix(s0->equinox), 0);
        return 1;
    default:
        return 0;
    }
}

static int fromFk5J2000(const struct spos *s1)
{
    switch (s1->frame) {
    case SPOS_FK4:
        fk5_4s(&work, &work);
        propagate(besselianYear(s1->epoch) - 1950.);
        shiftEterms(B1950_JULIAN, -1);
        rotate(cached(&fk4Target, BY_PREB, 1950., besselianYear(s1->equinox)), 0);
        shiftEterms(s1->equinox, +1);
        return 1;
    case SPOS_GAL:
        propagate(s1->epoch - 2000.);
        rotate(gal_2000, 0);
        return 1;
    case SPOS_SGAL:
        propagate(s1->epoch - 2000.);
        rotate(superGalactic(), 0);
        return 1;
    case SPOS_ECL:
        propagate(s1->epoch - 2000.);
        rotate(fk5TargetMatrix(s1->equinox), 0);
        rotate(cached(&eclTarget, BY_ECL, s1->equinox, 0.), 0);
        return 1;
    case SPOS_FK5:
        propagate(s1->epoch - 2000.);
        rotate(fk5TargetMatrix(s1->equinox), 0);
        return 1;
    default:
        return 0;
    }
}

static int sameFrame(const struct spos *s0, const struct spos *s1)
{
    switch (s0->frame) {
    case SPOS_FK4:
        propagate(s1->epoch - s0->epoch);
        shiftEterms(s0->equinox, -1);
        rotate(cached(&fk4Same, BY_PREB, besselianYear(s0->equinox), besselianYear(s1->equinox)),
               0);
        shiftEterms(s1->equinox, +1);
        return 1;
    case SPOS_GAL:
    case SPOS_SGAL:
        propagate(s1->epoch - s0->epoch);
        return 1;
    case SPOS_FK5:
        propagate(s1->epoch - s0->epoch);
        rotate(cached(&fk5Same, BY_PREJ, s0->equinox, s1->equinox), 0);
        return 1;
    default:
        return 0;
    }
}

int tr_ss(const struct spos *s0, struct spos *s1)
{
    int ok;
    work = *s0;
    if (s0->frame == s1->frame && s0->frame != SPOS_ECL)
        ok = sameFrame(s0, s1);
    else
        ok = toFk5J2000(s0) && fromFk5J2000(s1);
    if (!ok) return 0;
    for (int i = 0; i < 3; i++) {
        s1->u[i] = work.u[i];
        s1->ud[i] = work.ud[i];
    }
    return 1;
}
