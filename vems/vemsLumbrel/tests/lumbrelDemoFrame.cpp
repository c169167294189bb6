// Writes a small raw frame for the demo: lumbrelDemoFrame path mjd instrument category
// exptime. The header holds what the ingestion reads: instrument, category, time,
// detector and light-path keywords.
#include <cstdio>
#include <cstdlib>
#include <fitsio.h>
#include <string>

int main(int argc, char** argv) {
  // Five arguments plus the program name. A wrong count exits with 2, a cfitsio error with 1.
  if (argc != 6) {
    std::fprintf(stderr, "usage: lumbrelDemoFrame path mjd instrument category exptime\n");
    return 2;
  }
  fitsfile* f = nullptr;
  // Passed through all cfitsio calls: after the first error the later ones return at once, so one
  // check at the end is enough.
  int status = 0;
  // The leading "!" tells cfitsio to replace an existing file, so the demo can be run again with
  // the same path.
  const std::string path = std::string("!") + argv[1];
  double mjd = std::atof(argv[2]), exptime = std::atof(argv[5]), ra = 150.25, dec = -30.5;
  int ndit = 2;
  // Keeps the header consistent: NDIT times DIT equals EXPTIME, for example 2 x 5 s for an
  // exposure of 10 s.
  double dit = exptime / 2;
  long axes[2] = {16, 8};
  fits_create_file(&f, path.c_str(), &status);
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  fits_write_key_str(f, "TELESCOP", "ZEB-2.2", "Telescope", &status);
  fits_write_key_str(f, "INSTRUME", argv[3], "Instrument", &status);
  fits_write_key_str(f, "OBJECT", "NGC 2997", "Target", &status);
  fits_write_key(f, TDOUBLE, "MJD-OBS", &mjd, "Start of the exposure", &status);
  fits_write_key(f, TDOUBLE, "EXPTIME", &exptime, "Exposure time [s]", &status);
  fits_write_key(f, TDOUBLE, "RA", &ra, "Right ascension [deg]", &status);
  fits_write_key(f, TDOUBLE, "DEC", &dec, "Declination [deg]", &status);
  fits_write_comment(f, "Detector and instrument set-up", &status);
  // Names with more than eight characters or with spaces need the HIERARCH convention; cfitsio
  // writes them as such.
  fits_write_key_str(f, "HIERARCH ZEB DPR CATG", argv[4], "Category", &status);
  fits_write_key_str(f, "HIERARCH ZEB DPR TYPE", "OBJECT", "Type", &status);
  fits_write_key_str(f, "HIERARCH ZEB DET CHIP1 ID", "CCD-44", "Chip", &status);
  fits_write_key(f, TDOUBLE, "HIERARCH ZEB DET DIT", &dit, "Integration time", &status);
  fits_write_key(f, TINT, "HIERARCH ZEB DET NDIT", &ndit, "Integrations", &status);
  fits_write_key_str(f, "HIERARCH ZEB INS FILT1 NAME", "B", "Filter", &status);
  fits_write_key_str(f, "HIERARCH ZEB INS SLIT1 NAME", "S1", "Slit", &status);
  // A blank image of 16 x 8 pixels, the same size as axes. The two must change together.
  short pixels[16 * 8] = {0};
  // cfitsio counts pixels from 1, so 1 is the first one.
  fits_write_img(f, TSHORT, 1, 16 * 8, pixels, &status);
  fits_close_file(f, &status);
  if (status != 0) {
    fits_report_error(stderr, status);
    return 1;
  }
  return 0;
}
