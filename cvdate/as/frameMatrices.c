/* Frame matrices of the coordinate conversions.
 *
 * gal_2000   FK5 J2000.0 equatorial -> galactic (Hipparcos Catalogue,
 *            ESA SP-1200 vol. 1, sect. 1.5.3, eq. 1.5.11).
 * supergal   galactic -> supergalactic (de Vaucouleurs et al., Second
 *            Reference Catalogue of Bright Galaxies, 1976: pole at
 *            l = 47.37, b = 6.32 deg, origin at l = 137.37, b = 0 deg).
 * ecl_R(R, equinox)  R = equatorial -> ecliptic of the same equinox
 *            (Julian year), a rotation about the first axis by the mean
 *            obliquity of IAU 1980 (Lieske et al. 1977); returns 1. */
#include "astroExtern.h"
#include "degreeTrig.h"

double gal_2000[3][3] = {{-0.0548755604162154, -0.8734370902348850, -0.4838350155487132},
                         {0.4941094278755837, -0.4448296299600112, 0.7469822444972189},
                         {-0.8676661490190047, -0.1980763734312015, 0.4559837761750669}};

double supergal[3][3] = {{-0.735742574804, 0.677261296414, 0.000000000000},
                         {-0.074553778365, -0.080991471307, 0.993922590400},
                         {0.673145302109, 0.731271165817, 0.110081262225}};

int ecl_R(double R[3][3], double equinox)
{
    double T = (equinox - 2000.) / 100.;
    double eps = (84381.448 + (-46.8150 + (-0.00059 + 0.001813 * T) * T) * T) / 3600.;
    double c = cosd(eps), s = sind(eps);
    R[0][0] = 1.;
    R[0][1] = 0.;
    R[0][2] = 0.;
    R[1][0] = 0.;
    R[1][1] = c;
    R[1][2] = s;
    R[2][0] = 0.;
    R[2][1] = -s;
    R[2][2] = c;
    return 1;
}
