/*
 * Gives the Hask tests a database, a private HOME and small FITS files to work on. The HaskEnv
 * constructor starts the database from three schema scripts, then points HOME at a temporary
 * directory and writes the login file there; the destructor puts HOME back. The row helpers insert
 * through SQL text built on the spot. The frame helpers pass one cfitsio status through all their
 * calls and hand it to check at the end.
 */
#include "HaskTestEnv.h"

#include <fitsio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "Files.h"
#include "SeeingDAOSyb.h"
#include "stcrypt.h"

namespace testsupport {

namespace {

// stencrypt works on raw buffers, so the password is copied with its closing NUL. The result gets
// 16 characters for each started block of 8 and one more for the NUL: 5 characters give 17 bytes,
// 8 characters give 33. The zero fill lets the returned string end at the first NUL.
std::string encipher(const std::string& password) {
  std::vector<char> in(password.begin(), password.end());
  in.push_back('\0');
  std::vector<char> out(16 * (password.size() / 8 + 1) + 1, '\0');
  stencrypt(in.data(), out.data());
  return out.data();
}

// cfitsio calls do nothing once status is positive, so a single check after the last call still
// reports the first failure.
void check(int status, const std::string& what) {
  if (status != 0) throw std::runtime_error(what + ": cfitsio status " + std::to_string(status));
}

}  // namespace

FrameSpec scienceFrame() {
  FrameSpec spec;
  spec.texts["HIERARCH ZEB DPR CATG"] = "SCIENCE";
  spec.ints["HIERARCH ZEB OBS ID"] = 200;
  spec.numbers["MJD-OBS"] = "55000.1";
  spec.numbers["EXPTIME"] = "300";
  spec.numbers["HIERARCH ZEB TEL AIRM START"] = "1.2";
  spec.numbers["HIERARCH ZEB TEL AIRM END"] = "1.4";
  spec.numbers["RA"] = "10.0";
  spec.numbers["DEC"] = "-30.0";
  return spec;
}

// The "!" before the path makes cfitsio replace an existing file instead of failing. Values in
// numbers go through strtod, so "300" becomes the double 300.0 and text that is no number becomes
// 0.
void writeFrame(const std::string& path, const FrameSpec& spec) {
  int status = 0;
  fitsfile* fptr = nullptr;
  fits_create_file(&fptr, ("!" + path).c_str(), &status);
  long naxes[1] = {0};
  // With zero axes the file holds only a header, and naxes is not used.
  fits_create_img(fptr, BYTE_IMG, 0, naxes, &status);
  for (const auto& entry : spec.numbers) {
    if (entry.second.empty()) continue;
    double value = std::strtod(entry.second.c_str(), nullptr);
    fits_write_key(fptr, TDOUBLE, entry.first.c_str(), &value, nullptr, &status);
  }
  for (const auto& entry : spec.ints) {
    int value = entry.second;
    fits_write_key(fptr, TINT, entry.first.c_str(), &value, nullptr, &status);
  }
  for (const auto& entry : spec.texts) {
    if (entry.second.empty()) continue;
    fits_write_key(fptr, TSTRING, entry.first.c_str(), const_cast<char*>(entry.second.c_str()),
                   nullptr, &status);
  }
  fits_close_file(fptr, &status);
  check(status, "writing " + path);
}

// cfitsio allocates the header string, so it is copied and then released with fits_free_memory.
// The check comes last so that the file is closed before an exception can leave.
std::string headerText(const std::string& fitsPath) {
  int status = 0;
  fitsfile* fptr = nullptr;
  fits_open_file(&fptr, fitsPath.c_str(), READONLY, &status);
  char* header = nullptr;
  int cards = 0;
  fits_hdr2str(fptr, 0, nullptr, 0, &header, &cards, &status);
  std::string text = header != nullptr ? header : "";
  if (header != nullptr) fits_free_memory(header, &status);
  fits_close_file(fptr, &status);
  check(status, "reading " + fitsPath);
  return text;
}

HaskEnv::HaskEnv() {
  DbServer::Options options;
  for (const char* name : {"obrep2", "ambient", "nightlog"})
    options.schemaFiles.push_back(std::string(HASK_SCHEMA_DIR) + "/" + name + ".sql");
  db_ = std::make_unique<DbServer>(options);
  // HOME is copied before setenv, which may invalidate the pointer from getenv. If HOME was unset,
  // oldHome_ stays empty and the destructor unsets it again.
  if (const char* home = std::getenv("HOME")) oldHome_ = home;
  ::setenv("HOME", home_.path().c_str(), 1);
  const std::string password = encipher(db_->password());
  std::string dbrc;
  for (const auto& alias : std::vector<std::pair<std::string, std::string>>{
           {"obrep2", "OBREP"}, {"ambient", "AMBIREP"}, {"nightlog", "ARSYSTEM"}})
    dbrc += db_->serverName() + " " + alias.first + " " + db_->user() + " " + password + " " +
            alias.second + "\n";
  writeFile(home_.file(".dbrc"), dbrc, 0600);
}

// This body runs before the members are destroyed, so HOME no longer names the temporary directory
// when home_ goes.
HaskEnv::~HaskEnv() {
  if (oldHome_) {
    ::setenv("HOME", oldHome_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

void HaskEnv::clearTables() {
  for (const char* table : {"obrep2..constraint_sets", "obrep2..obs_blocks",
                            "ambient..seeing_velcora", "nightlog..VELC2_NightObs"})
    db_->query(std::string("delete from ") + table);
}

// Inserts two rows joined by csId. The transparency goes between quotes as given, so it must hold
// no single quote.
void HaskEnv::constraints(int obId, int csId, double airmass, double seeing, double fli,
                          int moonDistance, double strehl, const std::string& transparency) {
  db_->query(
      "insert into obrep2..constraint_sets (cs_id, seeing, sky_transparency, airmass, fli, "
      "moon_distance, strehl_ratio) values (" +
      std::to_string(csId) + ", " + std::to_string(seeing) + ", '" + transparency + "', " +
      std::to_string(airmass) + ", " + std::to_string(fli) + ", " + std::to_string(moonDistance) +
      ", " + std::to_string(strehl) + ")");
  db_->query("insert into obrep2..obs_blocks (ob_id, cs_id) values (" + std::to_string(obId) +
             ", " + std::to_string(csId) + ")");
}

// Times are stored negated, so later rows have smaller values: 1000 seconds with offset 60 is
// stored as -1060.
void HaskEnv::seeing(double mjd, int offset, int fwhm) {
  const long long stored = -(SeeingDAOSyb::secondsSince1980(mjd) + offset);
  db_->query("insert into ambient..seeing_velcora (start_date, interval, fwhm) values (" +
             std::to_string(stored) + ", 60, " + std::to_string(fwhm) + ")");
}

void HaskEnv::nightLog(int obId, int transparencyCode, const std::string& text) {
  db_->query(
      "insert into nightlog..VELC2_NightObs (Request_ID, OB_ID, Sky_Transparency, Transparency) "
      "values ('R1', '" +
      std::to_string(obId) + "', '" + text + "', " + std::to_string(transparencyCode) + ")");
}

}  // namespace testsupport
