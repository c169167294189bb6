// File rows: lookups (materialised), insert-or-update by volume and location, delete.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adTableSql.h"
#include "dbWrapper.h"

namespace {

// Rows of the latest lookup not yet handed out, with the index of the next one. There is one such
// list for the whole process, so a new lookup drops what an earlier one left.
std::vector<AD_FILE> pending;
size_t nextPending = 0;

// Column order of both media's selects: location, file id, volume, sizes, codes.
int readRow(DBPROCESS* db, AD_MEDIUM medium, AD_FILE* f) {
  // Starts from the defaults, so a field without a column, such as adf_vol_crc, has a known value.
  ad_file_init(f, medium);
  // The file name sits in a different union member for each medium, though both selects give it as
  // column 1.
  char* location =
      medium == AD_MED_MFS ? f->adf_location.mfs.fsl_filename : f->adf_location.md.mdl_filename;
  char status[2] = "", compression[2] = "", format[2] = "";
  int rc = 0;
  // The chain stops at the first column that fails and returns its status. Columns 4 and 5 are
  // numbers and are read below.
  if ((rc = adText(db, 1, location, sizeof(AD_FILENAME))) ||
      (rc = adText(db, 2, f->adf_file_id, sizeof f->adf_file_id)) ||
      (rc = adText(db, 3, f->adf_volume_name, sizeof f->adf_volume_name)) ||
      (rc = adText(db, 6, status, sizeof status)) ||
      (rc = adText(db, 7, compression, sizeof compression)) ||
      (rc = adText(db, 8, format, sizeof format)) ||
      (rc = adText(db, 9, f->adf_archive, sizeof f->adf_archive)))
    return rc;
  f->adf_filesize = 0;
  db_intdata(db, 4, &f->adf_filesize);
  // The result 2 puts back -1, the value ad_file_init uses for an uncompressed size that is not
  // known.
  if (db_intdata(db, 5, &f->adf_filesize_uncomp) == 2) f->adf_filesize_uncomp = -1;
  // An empty code becomes a blank, which codeText writes back as null, so a missing code survives
  // reading and storing.
  f->adf_status = status[0] ? status[0] : ' ';
  f->adf_compression = compression[0] ? compression[0] : ' ';
  f->adf_format = format[0] ? format[0] : ' ';
  return 0;
}

// A null location selects all files of the volume. Both branches must keep the column order that
// readRow expects.
std::string selectFiles(AD_MEDIUM medium, const AD_TABLES& t, const char* volume,
                        const char* location) {
  std::string sql;
  if (medium == AD_MED_MFS) {
    // MFS file rows carry the volume's crc and not its name, so the name is looked up through a
    // join with the volume table.
    sql =
        "select f.fname, f.file_id, v.volume_name, f.fsize, f.uncomp_fsize, f.status, "
        "f.compression, f.format, f.archive from " +
        t.files + " f, " + t.volumes + " v where v.volume_name = " + adQuote(volume) +
        " and f.crc = v.crc";
    if (location) sql += " and f.fname = " + adQuote(location);
  } else {
    // This file table has no archive column; the literal null fills position 9 so that readRow can
    // serve both media.
    sql =
        "select fname, file_id, diskname, fsize, uncomp_fsize, status, compression, format, "
        "null from " +
        t.files + " where diskname = " + adQuote(volume);
    if (location) sql += " and fname = " + adQuote(location);
  }
  return sql;
}

// A blank or zero code becomes the bare SQL word null; another, such as 'C', becomes a quoted
// string of one character.
std::string codeText(char code) {
  char text[2] = {code, '\0'};
  return code == ' ' || code == '\0' ? "null" : adQuote(text);
}

}  // namespace

// Works like a cursor: a location or volume lookup runs the query, stores all rows and hands out
// the first, and AD_FG_NEXT hands out the others without using the connection, the medium or
// further arguments. So a caller can run other statements, such as ad_file_put, between rows.
// Returns 0 with a row, 2 when there is none left, or a negative status.
int ad_file_get(int mode, AD_FILE* file, DBPROCESS* dbproc, AD_MEDIUM medium, ...) {
  if (mode == AD_FG_NEXT) {
    if (nextPending >= pending.size()) return 2;
    *file = pending[nextPending++];
    return 0;
  }
  if (mode != AD_FG_LOCATION && mode != AD_FG_VOLUME) {
    adTableMessage(AD_BAD_MODE, mode);
    return AD_BAD_MODE;
  }
  va_list args;
  va_start(args, medium);
  const char* volume = va_arg(args, const char*);
  // The second string is read only in location mode; a volume lookup need not pass it, and reading
  // an argument that was not passed is undefined.
  const char* location = mode == AD_FG_LOCATION ? va_arg(args, const char*) : nullptr;
  va_end(args);
  AD_TABLES tables;
  int rc = adTablesFor(medium, &tables);
  if (rc != 0) return rc;
  // Done only after the mode and medium have been accepted, so a refused call leaves the earlier
  // lookup's rows in place.
  pending.clear();
  nextPending = 0;
  rc = adRun(dbproc, selectFiles(medium, tables, volume, location), [medium](DBPROCESS* db) {
    AD_FILE row;
    int status = readRow(db, medium, &row);
    if (status == 0) pending.push_back(row);
    // A status other than 0 makes adRun stop calling back, and becomes the result of the lookup.
    return status;
  });
  if (rc != 0) return rc;
  if (pending.empty()) return 2;
  *file = pending[nextPending++];
  return 0;
}

// Sends one batch that updates the row if its key exists and inserts it otherwise. The key is
// volume crc and file name for MFS, disk name and file name for the other medium; an update leaves
// the key columns as they are.
int ad_file_put(AD_FILE* f, DBPROCESS* dbproc) {
  AD_MEDIUM medium = f->adf_volume_medium;
  AD_TABLES tables;
  int rc = adTablesFor(medium, &tables);
  if (rc != 0) return rc;
  std::string size = std::to_string(f->adf_filesize);
  std::string uncomp = std::to_string(f->adf_filesize_uncomp);
  std::string status = codeText(f->adf_status);
  std::string comp = codeText(f->adf_compression);
  std::string format = codeText(f->adf_format);
  std::string id = adQuote(f->adf_file_id);
  std::string sql;
  if (medium == AD_MED_MFS) {
    // The crc is part of the key, so without it nothing is sent. Records from ad_file_get come
    // with this pointer null; the caller must set it before storing an MFS record again.
    if (!f->adf_vol_crc) {
      adTableMessage(AD_NO_TABLES, static_cast<int>(medium));
      return AD_NO_TABLES;
    }
    std::string crc = adCrcText(*f->adf_vol_crc);
    std::string name = adQuote(f->adf_location.mfs.fsl_filename);
    // Used in both the exists test and the update, so that the two address the same row.
    std::string key = " where crc = " + crc + " and fname = " + name;
    sql = "if exists (select 1 from " + tables.files + key + ")\n  update " + tables.files +
          " set archive = " + adQuote(f->adf_archive) + ", file_id = " + id + ", fsize = " + size +
          ", uncomp_fsize = " + uncomp + ", compression = " + comp + ", format = " + format +
          ", status = " + status + key + "\nelse\n  insert into " + tables.files +
          " (crc, archive, file_id, fname, fsize, uncomp_fsize, compression, format, status) "
          "values (" +
          crc + ", " + adQuote(f->adf_archive) + ", " + id + ", " + name + ", " + size + ", " +
          uncomp + ", " + comp + ", " + format + ", " + status + ")";
  } else {
    std::string disk = adQuote(f->adf_volume_name);
    std::string name = adQuote(f->adf_location.md.mdl_filename);
    std::string key = " where diskname = " + disk + " and fname = " + name;
    sql = "if exists (select 1 from " + tables.files + key + ")\n  update " + tables.files +
          " set file_id = " + id + ", fsize = " + size + ", uncomp_fsize = " + uncomp +
          ", status = " + status + ", compression = " + comp + ", format = " + format + key +
          "\nelse\n  insert into " + tables.files +
          " (fname, file_id, diskname, fsize, uncomp_fsize, status, compression, format) "
          "values (" +
          name + ", " + id + ", " + disk + ", " + size + ", " + uncomp + ", " + status + ", " +
          comp + ", " + format + ")";
  }
  return adRun(dbproc, sql);
}

// For MFS the volume name is first turned into crc values by a subquery on the volume table.
// Deleting a file that has no row also returns 0, because adRun does not count rows.
int ad_file_del(DBPROCESS* dbproc, AD_MEDIUM medium, const char* volume, const char* location) {
  AD_TABLES tables;
  int rc = adTablesFor(medium, &tables);
  if (rc != 0) return rc;
  std::string sql = medium == AD_MED_MFS
                        ? "delete from " + tables.files + " where fname = " + adQuote(location) +
                              " and crc in (select crc from " + tables.volumes +
                              " where volume_name = " + adQuote(volume) + ")"
                        : "delete from " + tables.files + " where diskname = " + adQuote(volume) +
                              " and fname = " + adQuote(location);
  return adRun(dbproc, sql);
}
