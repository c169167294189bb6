// The data_products row of a frame and the keyword access every frame step shares.
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "Lumbrel.h"
#include "SybUtils.h"
#include "TimeStamp.h"
#include "ZelCTokenizer.h"
#include "ZelNumConvert.h"
#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

// Other names under which a header may hold a keyword. A keyword with two rows has two
// substitutes, tried in table order: DET ID is looked for as DET NAME and then as INS ID.
const struct {
  const char* keyword;
  const char* alias;
} ALIASES[] = {
    {"HIERARCH ZEB OBS TPLNO", "HIERARCH ZEB TPL SEQNO"},
    {"HIERARCH ZEB DET ID", "HIERARCH ZEB DET NAME"},
    {"HIERARCH ZEB DET ID", "HIERARCH ZEB INS ID"},
    {"HIERARCH ZEB DET CHIP1 ID", "HIERARCH ZEB DET CHIP ID"},
    {"HIERARCH ZEB DET CHIP1 ID", "HIERARCH ZEB DET NAME"},
    {"HIERARCH ZEB DPR CATG", "HIERARCH ZEB OBS CATG"},
    {"HIERARCH ZEB DPR TYPE", "HIERARCH ZEB OBS TYPE"},
    {"HIERARCH ZEB DPR TECH", "HIERARCH ZEB OBS TECH"},
};

// 0 with the card's value as type, or 1 with value zero.
template <typename Number>
int readNumber(fitsfile* fits, int type, const char* name, Number& value) {
  int status = 0;
  if (fits_read_key(fits, type, name, &value, nullptr, &status) == 0) return 0;
  // A card that exists but does not convert is treated like a missing one, so its message is
  // dropped.
  fits_clear_errmsg();
  value = 0;
  return 1;
}

// Together with the closing zero this fills a TEXT_SIZE buffer exactly; the strcat calls below
// rely on the checks against it.
constexpr int PATH_LIMIT = 255;

// A date literal the database accepts: 'MM/DD/YY hh:mm:ss'.
std::string dateLiteral(double mjd) {
  // The quotes are added here, so the result goes into the statement as it is and must not pass
  // through text().
  TimeStamp t(mjd);
  return "'" + std::string(t.asString("%x ")) + t.getTime() + "'";
}

// Grows the two lists of an INSERT side by side, so each value keeps the position of its name.
// Values must arrive as finished SQL. Adding ob_id with 7 and then ndit with 3 gives "ob_id, ndit"
// and "7, 3".
struct Column {
  std::string names;
  std::string values;
  void add(const char* name, const std::string& value) {
    // Testing names is enough, as both lists grow together.
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += name;
    values += value;
  }
};

// Header strings must go through here before they enter a statement, because they may contain
// quotes.
std::string text(const char* value) { return SybUtils::quoteForSQL(value); }
std::string number(int value) { return ZelNumConvert::asString(value).data(); }
std::string number(double value, int precision) {
  return ZelNumConvert::asString(value, precision, false).data();
}

// Appends to an element path; false when it would pass the limit.
bool appendElement(char* path, const char* value) {
  const size_t length = std::strlen(path);
  // The 1 counts the comma: a path of 200 characters takes a value of 54, which makes 255, but not
  // one of 55.
  if (length + std::strlen(value) + 1 > PATH_LIMIT) return false;
  if (length > 0) std::strcat(path, ",");
  std::strcat(path, value);
  return true;
}

}  // namespace

// Finds the name under which the header really holds the keyword, its own or an alias. The
// overloads that read values call this first and then read under the name found, so the aliases
// work for each type.
int Lumbrel::getKeyword(const char* frame, const char* keyword, char* foundName) {
  char card[FLEN_CARD];
  int status = 0;
  foundName[0] = '\0';
  if (fits_read_card(fits_, keyword, card, &status) == 0) {
    std::snprintf(foundName, NAME_SIZE, "%s", keyword);
    return 0;
  }
  // The failed lookup left a message on CFITSIO's stack; kept, it would be reported later as the
  // cause of some other error.
  fits_clear_errmsg();
  for (const auto& row : ALIASES) {
    // The search goes on after an alias that failed, since a later row may name another one for
    // the same keyword.
    if (std::strcmp(row.keyword, keyword) != 0) continue;
    // CFITSIO calls do nothing when they are entered with an error status, so it must be zero
    // before each new try.
    status = 0;
    if (fits_read_card(fits_, row.alias, card, &status) == 0) {
      if (verbose_ >= 1) log_message("%s: read %s in place of %s", frame, row.alias, keyword);
      fits_clear_errmsg();
      std::snprintf(foundName, NAME_SIZE, "%s", row.alias);
      return 0;
    }
    if (verbose_ >= 1)
      log_message("%s: [WARNING] alias %s for %s was not found", frame, row.alias, keyword);
    fits_clear_errmsg();
  }
  if (verbose_ > 1) log_message("%s: [WARNING] %s was not found", frame, keyword);
  return 1;
}

int Lumbrel::getKeyword(const char* frame, const char* keyword, char* value, size_t size) {
  char found[NAME_SIZE];
  // fits_read_key is not told the size of its target, so the value goes first into a buffer of
  // CFITSIO's maximum length and is then cut to the caller's size.
  char read[FLEN_VALUE];
  int status = 0;
  // Set before the first return, so the caller has an empty string when the keyword is missing;
  // ingest compares cat without asking whether it was found.
  value[0] = '\0';
  if (getKeyword(frame, keyword, found) != 0) return 1;
  if (fits_read_key(fits_, TSTRING, found, read, nullptr, &status) != 0) {
    fits_clear_errmsg();
    return 1;
  }
  std::snprintf(value, size, "%s", read);
  return 0;
}

int Lumbrel::getKeyword(const char* frame, const char* keyword, int& value) {
  char found[NAME_SIZE];
  // Zero for a missing keyword as well, so only the return value tells that from a stored 0.
  value = 0;
  if (getKeyword(frame, keyword, found) != 0) return 1;
  return readNumber(fits_, TINT, found, value);
}

int Lumbrel::getKeyword(const char* frame, const char* keyword, double& value) {
  char found[NAME_SIZE];
  value = 0.0;
  if (getKeyword(frame, keyword, found) != 0) return 1;
  return readNumber(fits_, TDOUBLE, found, value);
}

int Lumbrel::makeDPID(const char* frame, char* dpid) {
  std::strcpy(dpid, fileBasename(frame));
  // Only the last suffix goes: A.2001.fits gives A.2001, and a name without a dot stays whole.
  char* dot = std::strrchr(dpid, '.');
  if (dot) *dot = '\0';
  return 0;
}

// Goes through the header once and collects the optical elements into an overall path and four
// paths by kind. A null flag turns false as soon as a matching element is met, even if its text no
// longer fits, and tells ingest which columns to write.
int Lumbrel::getLightPath(const char* frame, char* lightPath, bool& lightNull, char* filterPath,
                          bool& filterNull, char* grisPath, bool& grisNull, char* gratPath,
                          bool& gratNull, char* slitPath, bool& slitNull) {
  lightPath[0] = filterPath[0] = grisPath[0] = gratPath[0] = slitPath[0] = '\0';
  lightNull = filterNull = grisNull = gratNull = slitNull = true;
  int status = 0;
  int nkeys = 0;
  // If the header cannot be counted the flags all stay true, and the frame is stored without its
  // path columns.
  if (fits_get_hdrspace(fits_, &nkeys, nullptr, &status) != 0) {
    cfitsioError(frame);
    return 0;
  }
  for (int i = 1; i <= nkeys; ++i) {
    char name[FLEN_KEYWORD], value[FLEN_VALUE], comment[FLEN_COMMENT];
    // Reset for each card, otherwise one unreadable card would make the remaining reads fail too.
    status = 0;
    if (fits_read_keyn(fits_, i, name, value, comment, &status) != 0) {
      cfitsioError(frame);
      continue;
    }
    // CFITSIO gives the name without its HIERARCH prefix, so ZEB INS FILT1 NAME splits into the
    // four words tested below.
    ZelCTokenizer words{ZelCString(name)};
    auto word = [&words]() { return std::string(ZelCString(words()).data()); };
    // The initialisers run from left to right, so each call takes the next word of the name.
    const std::string w1 = word(), w2 = word(), device = word(), w4 = word();
    if (w1 != "ZEB" || w2 != "INS" || w4 != "NAME") continue;
    // Targets and mirrors are left out of the paths, and they do not clear lightNull either.
    if (device.find("TARG") != std::string::npos || device.find("MIRR") != std::string::npos)
      continue;
    lightNull = false;
    char v[FLEN_VALUE];
    status = 0;
    // Read again because fits_read_keyn returns the value as the card writes it, with its quotes;
    // reading it as TSTRING removes them.
    if (fits_read_key(fits_, TSTRING, name, v, nullptr, &status) != 0) {
      fits_clear_errmsg();
      v[0] = '\0';
    }
    // Device FILT1 with value R adds FILT1(R); to the light path.
    const std::string item = device + "(" + v + ");";
    // An item that does not fit is left out whole, and a shorter one after it may still be added.
    if (std::strlen(lightPath) + item.size() <= PATH_LIMIT)
      std::strcat(lightPath, item.c_str());
    else if (verbose_ > 1)
      log_message("%s: [WARNING] light path exceeded 255 chars: keyword %s not added", name_,
                  item.c_str());
    // The kind is recognised by a part of the device name, so FILT1 and FILT2 both feed the filter
    // path. That path takes the values alone, joined by commas, such as B,V.
    const struct {
      const char* word;
      char* path;
      bool* null;
      const char* warning;
    } elements[] = {
        {"FILT", filterPath, &filterNull,
         "[WARNING] filter path exceeded 255 chars: keyword %s not added"},
        {"GRIS", grisPath, &grisNull,
         "[WARNING] gris path exceeded 255 chars: keyword %s not added"},
        {"GRAT", gratPath, &gratNull,
         "[WARNING] grat path exceeded 255 chars: keyword %s not added"},
        {"SLIT", slitPath, &slitNull,
         "[WARNING] slit path exceeded 255 chars: keyword %s not added"},
    };
    for (const auto& e : elements) {
      if (device.find(e.word) == std::string::npos) continue;
      *e.null = false;
      if (!appendElement(e.path, v)) {
        if (verbose_ > 1) log_message(e.warning, device.c_str());
        break;
      }
    }
  }
  return 0;
}

// Reads the keywords first and then writes the row with a single INSERT. The column of a missing
// keyword is left out of the statement, so the database decides what it holds; only ra and dec get
// a substitute value. The frame must already be open in fits_.
int Lumbrel::ingest(const char* path) {
  const char* frame = fileBasename(path);
  int expId = 0, obId = 0, ndit = 0, chop = 0, tplSeq = 0, tplExp = 0, naxis = 0, nx = 0, ny = 0;
  double mjd = 0, exptime = 0, dit = 0, ra = 0, dec = 0, airmass = 0;
  char detId[TEXT_SIZE], cat[TEXT_SIZE], type[TEXT_SIZE], tech[TEXT_SIZE], tel[TEXT_SIZE],
      ins[TEXT_SIZE], prog[TEXT_SIZE], object[TEXT_SIZE], mode[TEXT_SIZE], obsName[TEXT_SIZE],
      origfile[TEXT_SIZE], chip[TEXT_SIZE];
  // The flags are needed because a missing number reads as 0, which is also a legal value.
  const bool hasExpId = getKeyword(frame, "HIERARCH ZEB DET EXP NO", expId) == 0;
  const bool hasObId = getKeyword(frame, "HIERARCH ZEB OBS ID", obId) == 0;
  const bool hasDetId = getKeyword(frame, "HIERARCH ZEB DET ID", detId, TEXT_SIZE) == 0;
  const bool hasCat = getKeyword(frame, "HIERARCH ZEB DPR CATG", cat, TEXT_SIZE) == 0;
  // Longer forms are cut to the five letters, so CALIBRATION is stored as CALIB.
  if (hasCat && std::strlen(cat) > 5 && std::strncmp(cat, "CALIB", 5) == 0) cat[5] = '\0';
  const bool hasType = getKeyword(frame, "HIERARCH ZEB DPR TYPE", type, TEXT_SIZE) == 0;
  const bool hasTech = getKeyword(frame, "HIERARCH ZEB DPR TECH", tech, TEXT_SIZE) == 0;
  const bool hasTel = getKeyword(frame, "TELESCOP", tel, TEXT_SIZE) == 0;
  const bool hasIns = getKeyword(frame, "INSTRUME", ins, TEXT_SIZE) == 0;
  const bool hasProg = getKeyword(frame, "HIERARCH ZEB OBS PROG ID", prog, TEXT_SIZE) == 0;
  const bool hasMjd = getKeyword(frame, "MJD-OBS", mjd) == 0;
  const bool hasExptime = getKeyword(frame, "EXPTIME", exptime) == 0;
  const bool hasDit = getKeyword(frame, "HIERARCH ZEB DET DIT", dit) == 0;
  const bool hasNdit = getKeyword(frame, "HIERARCH ZEB DET NDIT", ndit) == 0;
  const bool hasChop = getKeyword(frame, "HIERARCH ZEB DET CHOP NCYCLES", chop) == 0;
  const bool hasTplSeq = getKeyword(frame, "HIERARCH ZEB OBS TPLNO", tplSeq) == 0;
  const bool hasTplExp = getKeyword(frame, "HIERARCH ZEB TPL EXPNO", tplExp) == 0;
  const bool hasRa = getKeyword(frame, "RA", ra) == 0;
  const bool hasDec = getKeyword(frame, "DEC", dec) == 0;
  const bool hasObject = getKeyword(frame, "OBJECT", object, TEXT_SIZE) == 0;
  const bool hasMode = getKeyword(frame, "HIERARCH ZEB INS MODE", mode, TEXT_SIZE) == 0;
  const bool hasObsName = getKeyword(frame, "HIERARCH ZEB OBS NAME", obsName, TEXT_SIZE) == 0;
  const bool hasNaxis = getKeyword(frame, "NAXIS", naxis) == 0;
  // A header with NAXIS 0 has no NAXIS1 or NAXIS2, so the size comes from the detector window
  // keywords; the same holds when NAXIS is missing.
  const bool image = hasNaxis && naxis != 0;
  const bool hasNx = getKeyword(frame, image ? "NAXIS1" : "HIERARCH ZEB DET WIN1 NX", nx) == 0;
  const bool hasNy = getKeyword(frame, image ? "NAXIS2" : "HIERARCH ZEB DET WIN1 NY", ny) == 0;
  const bool hasAirmass = getKeyword(frame, "HIERARCH ZEB TEL AIRM START", airmass) == 0;
  const bool hasOrig = getKeyword(frame, "ORIGFILE", origfile, TEXT_SIZE) == 0;
  const bool hasChip = getKeyword(frame, "HIERARCH ZEB DET CHIP1 ID", chip, TEXT_SIZE) == 0;

  char dpid[1024];
  makeDPID(frame, dpid);
  if (verbose_) log_message("%s: ingesting frame %s, with dp_id %s", name_, frame, dpid);

  char light[TEXT_SIZE], filter[TEXT_SIZE], gris[TEXT_SIZE], grat[TEXT_SIZE], slit[TEXT_SIZE];
  bool lightNull, filterNull, grisNull, gratNull, slitNull;
  getLightPath(frame, light, lightNull, filter, filterNull, gris, grisNull, grat, gratNull, slit,
               slitNull);

  // Fetched after the header was read, just before it is needed. The check is necessary because
  // setConnection also returns a connection it could not reopen.
  SybaseConnection& db = setConnection();
  if (!db.isConnected()) return fmt_error("%s: connection to the db failed", name_);

  struct tm fields;
  double secs = 0;
  // False when MJD-OBS is missing or cannot be converted; the three date columns are then left out
  // together.
  const bool dated = hasMjd && QuzData::getDateTime(mjd, fields, secs) == 0;
  // True for the categories whose release is put off, in spite of the name. A missing category
  // leaves cat empty and gives false.
  const bool released = std::strcmp(cat, "SCIENCE") == 0 || std::strcmp(cat, "ACQUISITION") == 0;
  // The smallest 32-bit integer marks an unknown position. A real one cannot reach it: 360 degrees
  // scaled as below gives 1296000000.
  const long noCoordinate = -2147483648L;

  Column row;
  row.add("dp_id", text(dpid));
  if (hasObId) row.add("ob_id", number(obId));
  if (hasTel) row.add("tel_id", text(tel));
  if (hasIns) row.add("ins_id", text(ins));
  if (hasProg) row.add("prog_id", text(prog));
  if (hasCat) row.add("dp_cat", text(cat));
  if (hasType) row.add("dp_type", text(type));
  if (hasTech) row.add("dp_tech", text(tech));
  if (!lightNull) row.add("light_path", text(light));
  // The two are stored together or not at all.
  if (hasDit && hasNdit) {
    row.add("det_dit", number(dit, 6));
    row.add("det_ndit", number(ndit));
  }
  if (hasChop) row.add("det_chop_cycles", number(chop));
  if (dated) {
    // Eight decimals of a day keep the time to about a millisecond.
    row.add("mjd_obs", number(mjd, 8));
    row.add("exp_start", dateLiteral(mjd));
    // A SCIENCE frame taken at MJD 52000 is released at 52365, a CALIB frame at 52000.
    row.add("rel_date", dateLiteral(released ? mjd + 365 : mjd));
  }
  if (hasExptime) row.add("exptime", number(exptime, 6));
  if (hasTplSeq) row.add("tpl_seqno", number(tplSeq));
  if (hasTplExp) row.add("tpl_expno", number(tplExp));
  if (hasExpId) row.add("det_expid", number(expId));
  if (hasDetId) row.add("det_id", text(detId));
  // Stored as a scaled integer: 10.5 becomes 37800000.
  row.add("ra", hasRa ? number(static_cast<int>(std::nearbyint(ra * 3600000.0)))
                      : ZelNumConvert::asString(noCoordinate).data());
  row.add("dec", hasDec ? number(static_cast<int>(std::nearbyint(dec * 3600000.0)))
                        : ZelNumConvert::asString(noCoordinate).data());
  if (hasObject) row.add("object", text(object));
  if (hasMode) row.add("ins_mode", text(mode));
  if (hasObsName) row.add("obs_name", text(obsName));
  if (hasNx) row.add("naxis1", number(nx));
  if (hasNy) row.add("naxis2", number(ny));
  if (hasAirmass) row.add("tel_airm_start", number(airmass, 6));
  if (hasChip) row.add("det_chip1id", text(chip));
  if (hasOrig) row.add("origfile", text(origfile));
  if (!filterNull) row.add("filter_path", text(filter));
  if (!grisNull) row.add("gris_path", text(gris));
  if (!gratNull) row.add("grat_path", text(grat));
  if (!slitNull) row.add("slit_path", text(slit));

  const std::string sql =
      "INSERT INTO observations..data_products (" + row.names + ") VALUES (" + row.values + ")";
  SybaseResultSet rs = db.execute(sql);
  if (rs.commandSucceeded()) {
    // Lets go of the finished statement before insertBreldb uses the same connection.
    rs.releaseResults();
    log_message("%s: frame %s inserted in data_products table", name_, frame);
  } else if (glob_dup_key_insert_error) {
    // Not an error, and the method goes on to insertBreldb: when a file is ingested again after a
    // lost connection, its frame row may exist while the disk location is still to be written.
    log_message("[WARNING] %s: frame %s not inserted in data_products table because already stored",
                name_, frame);
    // Cleared before the next insert, which would otherwise be judged by this duplicate.
    glob_dup_key_insert_error = 0;
  } else {
    // Returns before insertBreldb, so no disk location is written for a frame whose row failed.
    return fmt_error("%s: error inserting frame header info %s in data_products table", name_,
                     frame);
  }
  // The status of the location step becomes that of the frame.
  return insertBreldb(dpid, path, db);
}
