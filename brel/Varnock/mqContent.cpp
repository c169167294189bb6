// The summary and read-me files of a queued unit.
#include "mqContent.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "am.h"
#include "dbWrapper.h"
#include "mqUnits.h"
#include "toolGlobals.h"

#ifndef MQ_ORGANISATION
// The guard lets a build define another name beforehand; title prints whichever is in force at the
// head of both texts.
#define MQ_ORGANISATION "Zenith Extragalactic Bureau"
#endif

namespace {

const char* const TITLE_RULE = "===================================\n\n";
// Up to DEC the headings start where frameLine's padded columns do: 31 characters for each of the
// two names (30 and a space), 9 each for type and object, 14 for the programme. A width changed in
// that format has to be changed here too.
const char* const COLUMN_HEADER =
    "Archive-ID                     Frame-ID                       Type     Object   Prog-ID  "
    "     RA          DEC         Exptime  Ins-ID Ins-Mode     Ins-Setup";

struct Parts {
  std::vector<std::string> part;  // up to four, the last keeping the rest
};

// Cuts at the first three slashes only: "a/b/c/d/e" gives "a", "b", "c" and "d/e". The remainder
// is pushed even when it is empty, so there is at least one part and callers may read part[0]
// unchecked.
Parts splitName(const char* name) {
  Parts p;
  std::string rest = name;
  while (p.part.size() < 3) {
    size_t slash = rest.find('/');
    if (slash == std::string::npos) break;
    p.part.push_back(rest.substr(0, slash));
    rest = rest.substr(slash + 1);
  }
  p.part.push_back(rest);
  return p;
}

void title(FILE* out) { fprintf(out, "ZEB - %s\n%s", MQ_ORGANISATION, TITLE_RULE); }

// Precision equal to width both pads and cuts a text, which keeps the columns in place whatever
// the length. The exposure time is only padded, and the four optical paths come last and uncut, so
// they can run on without shifting other columns.
void frameLine(FILE* out, const AM_FILE* f) {
  OBS_PRODUCT product;
  // A frame without a row, or with a failing query, gets no line; the rest of the summary is still
  // written.
  if (getObsProduct(f->amfFileId, &product, globals.gDbProc1) != 0) return;
  char ra[32];
  char dec[32];
  formatCoordinate(product.ra_, true, ra, sizeof ra);
  formatCoordinate(product.dec_, false, dec, sizeof dec);
  fprintf(out,
          "%-30.30s %-30.30s %-8.8s %-8.8s %-13.13s %-11.11s %-11.11s %-5.2f %-6.6s %-12.12s %s %s "
          "%s %s\n",
          product.dpId_, product.origFile_, product.dpCat_, product.object_, product.progId_, ra,
          dec, product.expTime_, product.insId_, product.insMode_, product.filterPath_,
          product.grisPath_, product.gratPath_, product.slitPath_);
}

// The length of id alone picks the width for both columns: an id of 60 characters gives two
// columns of 100, and the name is cut or padded to the same width. Beyond 255 the id is cut as
// well.
void idLine(FILE* out, const char* id, const char* name) {
  size_t length = strlen(id);
  if (length <= 50) {
    fprintf(out, "%-50.50s %-50.50s\n", id, name);
  } else if (length <= 100) {
    fprintf(out, "%-100.100s %-100.100s\n", id, name);
  } else {
    fprintf(out, "%-255.255s %-255.255s\n", id, name);
  }
}

// Headings are printed when the programme or night differs from that of the file before, so the
// files must arrive ordered by name, as writeContent passes them. Unordered input would repeat
// headings.
void summary(FILE* out, const std::vector<const AM_FILE*>& files) {
  title(out);
  fprintf(out, "This CD contains the following data products:\n\n\n");
  std::string programme;
  std::string night;
  for (const AM_FILE* f : files) {
    Parts p = splitName(f->amfFilename);
    // A name without a slash, the form registerFile stores, belongs to no programme and is not
    // listed.
    if (p.part.size() == 1) continue;
    std::string p1 = p.part[0];
    // Only a name of four parts carries a night: "P/N/PROD/x" gives programme P, night N, kind
    // PROD and name x. For "ADDITIONAL/x" the second part is the name.
    bool hasP2 = p.part.size() == 4;
    std::string p2 = hasP2 ? p.part[1] : "";
    std::string p3 = p.part.size() >= 3 ? p.part[2] : "";
    std::string p4 = hasP2 ? p.part[3] : p.part[1];
    if (p1 != programme) {
      programme = p1;
      if (programme == "ADDITIONAL") {
        fprintf(out, "Additional Files\n");
        night.clear();
      } else {
        fprintf(out, "\nProgramme %s\n", p1.c_str());
        fprintf(out, "\n%s\n", COLUMN_HEADER);
        fprintf(out, "%s\n", std::string(173, '-').c_str());
      }
    }
    if (hasP2 && p2 != night) {
      night = p2;
      fprintf(out, "\nNight:%s\n\n", night.c_str());
    }
    // These files are listed by id and name alone; the others need a database query each, made in
    // frameLine.
    if (programme == "ADDITIONAL" || p3 == "PROD") {
      idLine(out, f->amfFileId, p4.c_str());
    } else {
      frameLine(out, f);
    }
  }
}

// Prints one line for each change of programme or night, with the programme column left blank
// while it stays the same: files under P/N1, P/N1 and P/N2 give "P N1" and then a line with only
// N2. It needs the same name order as summary.
void readme(FILE* out, const std::vector<const AM_FILE*>& files) {
  title(out);
  fprintf(out,
          "This CD contains FITS image files belonging to the following\nobserving "
          "programmes:\n\n");
  fprintf(out, "ProgId        Nights\n");
  fprintf(out, "-------------------------\n");
  std::string programme;
  std::string night;
  for (const AM_FILE* f : files) {
    Parts p = splitName(f->amfFilename);
    const std::string& p1 = p.part[0];
    bool hasP2 = p.part.size() >= 2;
    std::string p2 = hasP2 ? p.part[1] : "";
    if (!p1.empty() && p1 != programme) {
      programme = p1;
      if (programme == "ADDITIONAL") {
        fprintf(out, "Additional Files\n");
      } else if (hasP2) {
        night = p2;
        fprintf(out, "\n%-13.13s %-10.10s\n", programme.c_str(), night.c_str());
      }
    } else if (hasP2 && programme != "ADDITIONAL" && p2 != night) {
      night = p2;
      fprintf(out, "%-13.13s %-10.10s\n", "", night.c_str());
    }
  }
}

// Records a written text as a file of the unit, with its bare name as both id and file name. The
// size comes from stat, so the file must already be closed, or buffered text would be missing from
// it. Status 'R' and the unit's name are what writeContent selects files by.
void registerFile(const char* path, const char* name, const AM_UNIT* unit) {
  struct stat st;
  if (stat(path, &st) != 0) {
    formatMessage(MSG_SYSTEM_ERROR, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return;
  }
  AM_FILE row = {};
  row.amfCompressionFlag = 'N';
  snprintf(row.amfFileId, sizeof row.amfFileId, "%s", name);
  snprintf(row.amfFilename, sizeof row.amfFilename, "%s", name);
  row.amfFileSize = static_cast<int>(st.st_size);
  row.amfUncompFileSize = row.amfFileSize;
  row.amfMediaRequestId = globals.gMediaId;
  snprintf(row.amfMediaUnitName, sizeof row.amfMediaUnitName, "%s", unit->amuMediaUnitName);
  row.amfStatus = 'R';
  row.amfDateNotified = time(nullptr);
  if (amFilePut(&row, globals.gDbProc1) != 0) reportLibraryError(-1, amMsg);
}

// Builds the path from stage, request directory, unit name and suffix: unit U1 of request 12 named
// R gives "<stage>/12.R/U1_README.txt". Failures are reported but not returned, so the caller
// carries on, and a text that failed to write is not registered.
void writeOne(const char* suffix, void (*write)(FILE*, const std::vector<const AM_FILE*>&),
              const std::vector<const AM_FILE*>& files, const AM_UNIT* unit) {
  std::string name = std::string(unit->amuMediaUnitName) + suffix;
  char path[3 * MQ_PATH_SIZE];
  snprintf(path, sizeof path, "%s/%d.%s/%s", globals.gDataStage, globals.gMediaId,
           globals.gMedia.ammMediaRequestName, name.c_str());
  FILE* out = fopen(path, "w");
  if (!out) {
    formatMessage(MSG_SYSTEM_ERROR, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return;
  }
  write(out, files);
  // ferror has to be read while the stream is open. fclose is checked as well, since it flushes
  // the last buffer and can fail by itself; it stands first in the condition so that the file is
  // closed in either case.
  bool failed = ferror(out) != 0;
  if (fclose(out) != 0 || failed) {
    formatMessage(MSG_SYSTEM_ERROR, path);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return;
  }
  registerFile(path, name.c_str(), unit);
}

}  // namespace

// Dividing milliarcseconds by 15 gives milliseconds of time, so one set of divisors serves both
// kinds. For a declination of -5430500, a is 5430500, d is 1, m is 30 and s is 30.5, giving
// "-1:30:30.5".
void formatCoordinate(int milliarcseconds, bool rightAscension, char* text, int size) {
  if (milliarcseconds == MQ_UNREAD_COORDINATE) {
    text[0] = '\0';
    return;
  }
  // 64 bits: the magnitude of the most negative int does not fit an int.
  long long x = rightAscension ? milliarcseconds / 15 : milliarcseconds;
  long long a = x < 0 ? -x : x;
  long long d = a / 3600000;
  long long m = (a % 3600000) / 60000;
  double s = static_cast<double>(a % 60000) / 1000.0;
  // An integer zero has no sign, so the minus is written by hand: -90000 gives "-0:01:30.0", where
  // the other format would lose it.
  if (x < 0 && d == 0) {
    snprintf(text, size, "-0:%02lld:%2.1f", m, s);
  } else {
    snprintf(text, size, "%02lld:%02lld:%2.1f", x < 0 ? -d : d, m, s);
  }
}

// Reads the first matching row and discards the rest. The cancel at the start also drops rows
// still pending on dbproc, so a caller must not be in the middle of fetching on the same
// connection. After a failure the product is left zeroed.
int getObsProduct(const char* fileId, OBS_PRODUCT* product, DBPROCESS* dbproc) {
  *product = OBS_PRODUCT{};
  dbcanquery(dbproc);
  // The column numbers used below are positions in this select list; inserting or moving a name
  // means renumbering them.
  std::string sql =
      "select obs_name, dp_cat, object, ra, dec, exptime, origfile, prog_id, ins_id, ins_mode, "
      "filter_path, gris_path, grat_path, slit_path from observations..data_products where dp_id "
      "= " +
      db_quote(fileId);
  // Each call depends on the one before, and the short circuit stops at the first failure. An
  // unknown id shows up only at dbnextrow, which then returns something other than REG_ROW.
  if (dbcmd(dbproc, sql.c_str()) == FAIL || db_sqlexec(dbproc) != 0 ||
      dbresults(dbproc) != SUCCEED || dbnextrow(dbproc) != REG_ROW) {
    dbcanquery(dbproc);
    return 1;
  }
  snprintf(product->dpId_, sizeof product->dpId_, "%s", fileId);
  float expTime = 0;
  // A negative result empties that one field instead of failing the whole frame; the numeric
  // columns fall back to 0 in the same way.
  auto text = [&](int column, char* buffer, int size) {
    if (db_stringdata(dbproc, column, buffer, size) < 0) buffer[0] = '\0';
  };
  text(1, product->obsName_, sizeof product->obsName_);
  text(2, product->dpCat_, sizeof product->dpCat_);
  text(3, product->object_, sizeof product->object_);
  if (db_intdata(dbproc, 4, &product->ra_) < 0) product->ra_ = 0;
  if (db_intdata(dbproc, 5, &product->dec_) < 0) product->dec_ = 0;
  if (db_floatdata(dbproc, 6, &expTime) < 0) expTime = 0;
  product->expTime_ = expTime;
  text(7, product->origFile_, sizeof product->origFile_);
  text(8, product->progId_, sizeof product->progId_);
  text(9, product->insId_, sizeof product->insId_);
  text(10, product->insMode_, sizeof product->insMode_);
  text(11, product->filterPath_, sizeof product->filterPath_);
  text(12, product->grisPath_, sizeof product->grisPath_);
  text(13, product->gratPath_, sizeof product->gratPath_);
  text(14, product->slitPath_, sizeof product->slitPath_);
  dbcanquery(dbproc);
  return 0;
}

// nameCompare sorts in descending order and the loop runs from the end, so files comes out
// ascending, as summary and readme need. The caller's list is sorted in place and keeps the new
// order.
void writeContent(EPTR* fileList, const AM_UNIT* unit) {
  eptr_sort(fileList, nameCompare);
  std::vector<const AM_FILE*> files;
  for (int i = fileList->e_used - 1; i >= 0; --i) {
    const AM_FILE* f = static_cast<FILE_INFO*>(fileList->e_pointer[i])->fiAmFilePtr;
    if (f->amfStatus == 'R' && strcmp(f->amfMediaUnitName, unit->amuMediaUnitName) == 0) {
      files.push_back(f);
    }
  }
  writeOne("_DP-SUMMARY.txt", summary, files, unit);
  writeOne("_README.txt", readme, files, unit);
}
