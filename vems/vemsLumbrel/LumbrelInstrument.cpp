// The instrument tables: descriptions loaded once from obs_tables and obs_columns, one
// row per described table for every frame of its instrument.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Lumbrel.h"
#include "SybUtils.h"
#include "ZelNumConvert.h"
#include "merrowMessages.h"
#include "merrowPath.h"

// Fills obs_tables_, which istIngest and dpKeywordsIngest read for each frame. If the table list
// can't be queried the result is still 0 and no description is added, so both methods find nothing
// to insert.
int Lumbrel::istInit() {
  // The table list is read whole before the column queries, so that they run on the
  // same connection: a second login would cost each one-shot run a good part of what
  // its frame costs.
  SybaseResultSet rs = myDbase_.execute("SELECT name, instrume FROM obs_tables");
  if (!rs.commandSucceeded()) return 0;
  std::vector<std::pair<std::string, std::string>> tables;
  while (rs.hasResultSet())
    while (rs.next()) tables.emplace_back(rs.getStringValue(1), rs.getStringValue(2));
  return readDescriptions(tables);
}

// Turns each accepted table name into a record at the head of obs_tables_, so the list runs in
// reverse of the query. A bad table or column name drops only that entry, but an unsupported
// column type ends the whole load with an error. A table without usable columns, or whose column
// query fails, still gets a record, with a null column list.
int Lumbrel::readDescriptions(const std::vector<std::pair<std::string, std::string>>& tables) {
  for (const auto& [name, instrume] : tables) {
    // The names go into statements unquoted: only plain names are taken.
    if (!lumbrelIsTableName(name.c_str())) {
      fmt_error("%s: table name %s of obs_tables is not a plain name, skipped", name_,
                name.c_str());
      continue;
    }
    obs_columns* columns = nullptr;
    // Columns without a keyword have no source in a frame's header, so they are left out of the
    // description.
    SybaseResultSet rs = myDbase_.execute(
        "SELECT name, type, keyword FROM obs_columns WHERE tname = " + SybUtils::quoteForSQL(name) +
        " AND keyword IS NOT NULL");
    if (rs.commandSucceeded()) {
      while (rs.hasResultSet()) {
        while (rs.next()) {
          const std::string column = rs.getStringValue(1);
          const std::string typeName = rs.getStringValue(2);
          const std::string keyword = rs.getStringValue(3);
          DBType type;
          if (!lumbrelDBType(typeName.c_str(), type)) {
            // These columns don't belong to a table record yet, so nothing else would free them.
            // Tables finished earlier stay in obs_tables_.
            lumbrelFreeColumns(columns);
            rs.releaseResults();
            return fmt_error("%s: can't initialize IST. Unsupported column type %s", name_,
                             typeName.c_str());
          }
          if (!lumbrelIsIdentifier(column.c_str())) {
            fmt_error("%s: column name %s of table %s in obs_columns is not a plain name, skipped",
                      name_, column.c_str(), name.c_str());
            continue;
          }
          // The keyword is stored unchecked because its use depends on the table: a pattern for
          // dp_keywords, a keyword name for the others.
          columns = lumbrelNewColumn(column.c_str(), keyword.c_str(), type, columns);
        }
      }
    }
    obs_tables_ = lumbrelNewTable(name.c_str(), instrume.c_str(), columns, obs_tables_);
  }
  return 0;
}

// Reads header keyword name and writes it to value as SQL text, provided its FITS type suits the
// column. On false the caller leaves the column out of the INSERT, so one unusable keyword does
// not cost the row. The lookup uses name; column.keyword appears only in messages.
bool Lumbrel::columnValue(const char* frame, const char* name, const obs_columns& column,
                          std::string& value) {
  char text[FLEN_VALUE], comment[FLEN_COMMENT];
  int status = 0;
  if (fits_read_keyword(fits_, name, text, comment, &status) != 0) {
    fits_clear_errmsg();
    return false;
  }
  char dtype = 0;
  if (fits_get_keytype(text, &dtype, &status) != 0) {
    fits_clear_errmsg();
    return false;
  }
  const DBType t = column.type;
  // The FITS type limits which columns are accepted. An integer card such as 42 may go into any
  // numeric column, but 1.5 is refused for an INT column and taken for REAL. Strings need VARCHAR
  // or DATETIME, logicals VARCHAR.
  switch (dtype) {
    case 'C': {
      if (t != VARCHAR && t != DATETIME) {
        fmt_error(
            "frame %s: not ingesting string value of keyword %s because not compatible with DB "
            "type",
            frame, column.keyword);
        return false;
      }
      char s[FLEN_VALUE];
      // text still has the quotes of the card, so the string is read again in its decoded form. An
      // empty string counts as no value.
      if (fits_read_key(fits_, TSTRING, name, s, nullptr, &status) != 0 || s[0] == '\0') {
        fits_clear_errmsg();
        return false;
      }
      value = SybUtils::quoteForSQL(s);
      return true;
    }
    case 'I': {
      if (t == VARCHAR || t == DATETIME) {
        fmt_error(
            "frame %s: not ingesting integer value of keyword %s because not compatible with DB "
            "type",
            frame, column.keyword);
        return false;
      }
      int v = 0;
      // An integer too large for int makes this call fail, and the column is then left out.
      if (fits_read_key(fits_, TINT, name, &v, nullptr, &status) != 0) {
        fits_clear_errmsg();
        return false;
      }
      value = ZelNumConvert::asString(v).data();
      return true;
    }
    case 'F': {
      if (t != FLOAT && t != DOUBLE && t != REAL && t != NUMERIC) {
        fmt_error(
            "frame %s: not ingesting double value of keyword %s because not compatible with DB "
            "type",
            frame, column.keyword);
        return false;
      }
      double v = 0;
      if (fits_read_key(fits_, TDOUBLE, name, &v, nullptr, &status) != 0) {
        fits_clear_errmsg();
        return false;
      }
      value = ZelNumConvert::asString(v, 6, false).data();
      return true;
    }
    case 'L':
      if (t != VARCHAR) {
        fmt_error(
            "frame %s: not ingesting logical value of keyword %s because not compatible with DB "
            "type",
            frame, column.keyword);
        return false;
      }
      value = std::strchr(text, 'T') ? "'T'" : "'F'";
      return true;
    default:
      return false;
  }
}

// Inserts one row into each table described for the frame's instrument. It returns -1 only when
// the instrument is unknown; a refused row is logged and the next table is tried.
int Lumbrel::istIngest(const char* path) {
  const char* frame = fileBasename(path);
  char instrument[TEXT_SIZE];
  getKeyword(frame, "INSTRUME", instrument, TEXT_SIZE);
  if (instrument[0] == '\0') {
    log_message(
        "[WARNING] %s: can't ingest instrument specific keywords for frame %s (unknown "
        "instrument)",
        name_, frame);
    return -1;
  }
  char dpid[1024];
  makeDPID(frame, dpid);
  for (const obs_tables* t = obs_tables_; t; t = t->next) {
    // A record with no columns comes from a table whose description yielded none, and gives no
    // row.
    if (!t->name[0] || !t->instrume[0] || !t->columns) continue;
    // dp_keywords has its own method, dpKeywordsIngest, where the column keywords are patterns and
    // can't be looked up as names.
    if (!std::strcmp(t->name, "data_products") || !std::strcmp(t->name, "dp_keywords")) continue;
    if (std::strcmp(t->instrume, instrument) != 0) continue;
    // The two strings grow in step, one entry each per usable column, and every entry ends in ",
    // ". Putting dp_id last closes both without a trailing comma: with one column exptime of value
    // 42 the result is "(exptime, dp_id) VALUES (42, " followed by the quoted id. With no usable
    // keyword the row holds dp_id alone.
    std::string columns = std::string("INSERT INTO ") + t->name + " (";
    std::string values = ") VALUES (";
    for (const obs_columns* c = t->columns; c; c = c->next) {
      // dp_id is added after the loop; taking it here as well would name the column twice.
      if (!std::strcmp(c->name, "dp_id")) continue;
      char found[NAME_SIZE];
      // found receives the keyword name to read from the header, which may differ from the one in
      // the description.
      if (getKeyword(frame, c->keyword, found) != 0) continue;
      std::string value;
      if (!columnValue(frame, found, *c, value)) continue;
      values += value + ", ";
      columns += std::string(c->name) + ", ";
    }
    const std::string sql = columns + "dp_id" + values + SybUtils::quoteForSQL(dpid) + ")";
    if (verbose_ > 2) log_message("%s", sql.c_str());
    SybaseResultSet rs = setConnection().execute(sql);
    if (rs.commandSucceeded()) {
      rs.releaseResults();
      log_message("%s: frame %s inserted in %s table", name_, frame, t->name);
    } else {
      log_message("[WARNING] %s: frame %s not inserted in %s table", name_, frame, t->name);
      glob_dup_key_insert_error = 0;
    }
  }
  return 0;
}
