// Ambient parameter files: one seeing or meteo row of the file's site.
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "Lumbrel.h"
#include "merrowMessages.h"

namespace {

constexpr int AMBIENTPAF = 1;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// Start of the measurement on the ambient scale (315532800 minus the Unix time); 0 when
// the text does not parse.
int32_t ambientDate(const char* text) {
  std::string d = text;
  // Longer text is cut after the seconds, which drops a fraction; a bare date stands for midnight,
  // so 2001-03-04 becomes 2001-03-04T00:00:00.
  if (d.size() > 10)
    d = d.substr(0, 19);
  else
    d += "T00:00:00";
  const size_t t = d.find('T');
  if (t != std::string::npos) d[t] = ' ';
  struct tm fields;
  // strptime sets only the fields its format names; timegm needs the others to hold zero.
  std::memset(&fields, 0, sizeof fields);
  const char* end = strptime(d.c_str(), "%Y-%m-%d %T", &fields);
  if (end == nullptr) return 0;
  // timegm takes the fields as UTC, so the machine's time zone has no influence.
  const time_t unix = timegm(&fields);
  if (unix == static_cast<time_t>(-1) || unix == 0) return 0;
  // The scale runs backwards: Unix time 315532810 gives -10, and a later measurement has a smaller
  // number.
  return static_cast<int32_t>(315532800L - static_cast<long>(unix));
}

// 1 with the keyword's entry handed to read, or 0 (told in verbose mode) when the file
// lacks it; the file's error stack is reset either way.
template <typename Read>
int readPAFKey(ovrmSHORT_FITS& paf, int verbose, const char* name, const char* keyword, Read read) {
  // Success without a current entry counts as missing too, so read never gets a null entry.
  if (paf.GetKeyword(keyword, 0) != vrmSUCCESS || paf.CurrKeyword() == nullptr) {
    if (verbose >= 1)
      log_message("%s: The keyword %s is not found in file %s", name, keyword, paf.FileName());
    paf.ErrStackReset();
    return 0;
  }
  read(*paf.CurrKeyword());
  paf.ErrStackReset();
  return 1;
}

// v, or max with a warning when v is larger; maxText is max as the warning writes it.
double capped(const char* name, const char* keyword, double v, double max, const char* maxText) {
  // Only the upper side is limited; negative values pass unchanged.
  if (!(v > max)) return v;  // a NaN passes uncut
  log_message("%s: [WARNING] value of %s = %f truncated to %s", name, keyword, v, maxText);
  return max;
}

}  // namespace

int Lumbrel::checkPAFType(const char*) {
  char type[TEXT_SIZE];
  // The result can be ignored: a missing keyword leaves type empty, which matches no type.
  getPAFKeyString("PAF.TYPE", type, sizeof type);
  return std::strcmp(type, "Ambient Data") == 0 ? AMBIENTPAF : 0;
}

int Lumbrel::getPAFKeyString(const char* keyword, char* value, size_t size) {
  // Emptied before the search, so callers may use the text even when the keyword is missing.
  value[0] = '\0';
  return readPAFKey(paffile_, verbose_, name_, keyword,
                    [&](ovrmKEYWORD& key) { std::snprintf(value, size, "%s", key.String()); });
}

int Lumbrel::getPAFKeyDouble(const char* keyword, double& value) {
  value = 0.0;
  return readPAFKey(paffile_, verbose_, name_, keyword,
                    [&](ovrmKEYWORD& key) { value = key.Double(); });
}

int Lumbrel::getPAFKeyInt(const char* keyword, int& value) {
  value = 0;
  return readPAFKey(paffile_, verbose_, name_, keyword,
                    [&](ovrmKEYWORD& key) { value = key.Integer(); });
}

// Returns 1 only when the FWHM is there, because that keyword makes the file a seeing file. The
// other fields are filled as they are found, and a missing keyword leaves its field as the record
// was constructed.
int Lumbrel::readSeeing(ArcSeeing& seeing) {
  double v = 0;
  int fwhm = 0;
  if (getPAFKeyDouble("GEN.AMBI.FWHM", v)) {
    fwhm = 1;
    // The cap comes before the scaling: 327.67 becomes 32767, the largest signed 16-bit number.
    // The caps for TAU, RFL and TET reach the same 32767 with their own scales, while the airmass
    // stops at 254.
    seeing.fwhm_ = nearest(100 * capped(name_, "GEN.AMBI.FWHM", v, 327.67, "327.67"));
  }
  // Stored as a scaled integer: 12.5 becomes 45000000.
  if (getPAFKeyDouble("GEN.AMBI.DIMM.RA", v)) seeing.ra_ = nearest(3600000 * v);
  if (getPAFKeyDouble("GEN.AMBI.DIMM.DEC", v)) seeing.dec_ = nearest(3600000 * v);
  if (getPAFKeyDouble("GEN.AMBI.DIMM.AIRMASS", v))
    seeing.airmass_ = nearest(100 * capped(name_, "GEN.AMBI.DIMM.AIRMASS", v, 2.54, "2.54"));
  if (getPAFKeyDouble("GEN.AMBI.TAU", v))
    seeing.tau_ = nearest(1000000 * capped(name_, "GEN.AMBI.TAU", v, 0.032767, "0.032767"));
  if (getPAFKeyDouble("GEN.AMBI.RFL", v))
    seeing.rfl_ = nearest(100000 * capped(name_, "GEN.AMBI.RFL", v, 0.32767, "0.32767"));
  if (getPAFKeyDouble("GEN.AMBI.TET", v))
    seeing.tet_ = nearest(100 * capped(name_, "GEN.AMBI.TET", v, 327.67, "327.67"));
  return fwhm;
}

bool Lumbrel::readMeteo(ArcMeteo& meteo) {
  // Each row ties a keyword to the field it fills and the factor applied before rounding, so 12.34
  // with factor 100 is stored as 1234. Another reading of this kind needs only another row.
  const struct {
    const char* keyword;
    int32_t ArcMeteo::*field;
    double scale;
  } DOUBLES[] = {
      {"GEN.AMBI.TEMP1", &ArcMeteo::temp1_, 100},
      {"GEN.AMBI.TEMP2", &ArcMeteo::temp2_, 100},
      {"GEN.AMBI.TEMP3", &ArcMeteo::temp3_, 100},
      {"GEN.AMBI.TEMPDEW1", &ArcMeteo::tempdew1_, 100},
      {"GEN.AMBI.TEMPDEW2", &ArcMeteo::tempdew2_, 100},
      {"GEN.AMBI.RHUM1", &ArcMeteo::rhum1_, 1},
      {"GEN.AMBI.RHUM2", &ArcMeteo::rhum2_, 1},
      {"GEN.AMBI.PRES", &ArcMeteo::pres_, 100},
      {"GEN.AMBI.PRESQNH", &ArcMeteo::presqnh_, 100},
      {"GEN.AMBI.WIND.DIR1", &ArcMeteo::winddir1_, 1},
      {"GEN.AMBI.WIND.DIR2", &ArcMeteo::winddir2_, 1},
      {"GEN.AMBI.WIND.SPEED1", &ArcMeteo::windspeed1_, 100},
      {"GEN.AMBI.WIND.SPEED2", &ArcMeteo::windspeed2_, 100},
      {"GEN.AMBI.WIND.SPEEDU", &ArcMeteo::windspeedu_, 100},
      {"GEN.AMBI.WIND.SPEEDV", &ArcMeteo::windspeedv_, 100},
      {"GEN.AMBI.WIND.SPEEDW", &ArcMeteo::windspeedw_, 100},
  };
  // These are integers in the file already and are stored without a factor.
  const struct {
    const char* keyword;
    int32_t ArcMeteo::*field;
  } INTS[] = {
      {"GEN.AMBI.DUSTS1", &ArcMeteo::dusts1_},
      {"GEN.AMBI.DUSTS2", &ArcMeteo::dusts2_},
      {"GEN.AMBI.DUSTL1", &ArcMeteo::dustl1_},
      {"GEN.AMBI.DUSTL2", &ArcMeteo::dustl2_},
  };
  // One reading found is enough for a row; the loops still go through all the keywords.
  bool any = false;
  for (const auto& k : DOUBLES) {
    double v = 0;
    if (getPAFKeyDouble(k.keyword, v)) {
      meteo.*k.field = nearest(k.scale * v);
      any = true;
    }
  }
  for (const auto& k : INTS) {
    int v = 0;
    if (getPAFKeyInt(k.keyword, v)) {
      meteo.*k.field = v;
      any = true;
    }
  }
  return any;
}

// Writes at most one row per file. Seeing goes first: a dated file with an FWHM gives a seeing
// row, and its weather keywords are not even read.
int Lumbrel::ambientPafIngest(const char* name) {
  ArcSeeing seeing;
  ArcMeteo meteo;
  ArcAmbiRep repository(myDbase_);
  char text[TEXT_SIZE];
  // Remembered in a flag because text is used again for the site below.
  const bool dated = getPAFKeyString("GEN.AMBI.DATE", text, sizeof text) != 0;
  if (dated) seeing.date_ = meteo.date_ = ambientDate(text);
  getPAFKeyString("GEN.AMBI.SITE", text, sizeof text);
  // Any text without MORVENT counts as VELCORA, also the empty text of a missing keyword.
  const ArcAmbiRep::MeteoSite site =
      std::strstr(text, "MORVENT") ? ArcAmbiRep::MORVENT : ArcAmbiRep::VELCORA;
  double interval = 0;
  // Both records get the date and the interval, since it is not known yet which of them will be
  // inserted.
  if (getPAFKeyDouble("GEN.AMBI.INTERVAL", interval))
    seeing.interval_ = meteo.interval_ = nearest(interval);
  const bool fwhm = readSeeing(seeing) != 0;
  // setConnection is called here so that a connection lost earlier is reopened just before the
  // insert.
  if (fwhm && dated)
    return checkInsertResult(repository.insertSeeing(seeing, setConnection(), site), name);
  if (readMeteo(meteo) && dated)
    return checkInsertResult(repository.insertMeteo(meteo, setConnection(), site), name);
  // Also reached by a file that has readings but no date.
  log_message("%s: [WARNING] the PAF file %s does not contain any valid data", name_, name);
  return 0;
}

// Turns the outcome of an insert into a status. A duplicate counts as success, so that a file
// ingested a second time ends with 0.
int Lumbrel::checkInsertResult(int result, const char* name) {
  if (result == 0) {
    log_message("%s: file %s inserted into the database", name_, name);
    return 0;
  }
  if (glob_dup_key_insert_error) {
    log_message("[WARNING] %s: frame %s not inserted into the database because already stored",
                name_, name);
    // Cleared here; left set, it would make the next real failure look like a duplicate.
    glob_dup_key_insert_error = 0;
    return 0;
  }
  return fmt_error("%s: error inserting frame header info %s into the database", name_, name);
}
