// The compressed headers of a frame (dp_headers) and its selected keywords
// (dp_keywords).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "Lumbrel.h"
#include "SybUtils.h"
#include "merrowMessages.h"
#include "merrowPath.h"

namespace {

struct FitsMemory {
  void operator()(char* p) const {
    // cfitsio routines return at once when handed a positive status, so the deleter starts from
    // its own zero rather than from the status of an earlier call.
    int status = 0;
    fits_free_memory(p, &status);
  }
};

// Holds one compiled POSIX extended pattern and releases it only if regcomp succeeded. Copying is
// deleted because two copies would call regfree on the same compiled data. Test ok before calling
// matches: regexec on a pattern that did not compile is undefined. The match is not anchored, so
// "EXP" also accepts "TEXPTIME", while "^EXP" does not.
struct Regex {
  regex_t re;
  bool ok;
  explicit Regex(const char* pattern) : ok(regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) == 0) {}
  ~Regex() {
    if (ok) regfree(&re);
  }
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  bool matches(const char* text) const { return regexec(&re, text, 0, nullptr, 0) == 0; }
};

}  // namespace

// Writes the bytes as an unquoted hexadecimal literal for hdr_data, high four bits first: the
// bytes 0x4F 0x0A give "0x4F0A". Zero bytes give just "0x".
std::string Lumbrel::makeHexBlock(const unsigned char* block, size_t length) {
  static const char DIGITS[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * length + 4);
  hex += "0x";
  for (size_t i = 0; i < length; ++i) {
    hex += DIGITS[block[i] >> 4];
    hex += DIGITS[block[i] & 0x0F];
  }
  return hex;
}

// Stores one dp_headers row per HDU, with ext_id counting from 0 for the primary header while
// cfitsio counts from 1. A cfitsio, memory or compression failure ends the walk, and the rows of
// earlier HDUs stay. A refused INSERT is only logged and the next header follows, so a return of 0
// does not prove that every row went in.
int Lumbrel::hdrIngest(const char* path) {
  const char* frame = fileBasename(path);
  int status = 0, current = 0, count = 0;
  // The caller's HDU is remembered because the loop moves the shared fits_ handle, and the keyword
  // readers work on whichever HDU is current. The last step moves back to it.
  fits_get_hdu_num(fits_, &current);
  if (fits_get_num_hdus(fits_, &count, &status) != 0) return cfitsioError(frame);
  char dpid[1024];
  makeDPID(frame, dpid);
  for (int i = 1; i <= count; ++i) {
    if (fits_movabs_hdu(fits_, i, nullptr, &status) != 0) return cfitsioError(frame);
    char* raw = nullptr;
    int nkeys = 0;
    if (fits_hdr2str(fits_, 0, nullptr, 0, &raw, &nkeys, &status) != 0) {
      if (raw) fits_free_memory(raw, &status);
      return cfitsioError(frame);
    }
    // From here the header text is freed on every way out of this turn of the loop; raw stays
    // usable as a plain view of it.
    std::unique_ptr<char, FitsMemory> header(raw);
    const size_t length = std::strlen(raw);
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[length]);
    if (!block)
      return fmt_error("%s: could not allocate memory for (xtension) header %d of frame %s", name_,
                       i - 1, frame);
    // On entry this is the room in block, on return the number of bytes written. Only that many
    // bytes go into the hexadecimal literal.
    uLongf compressed = length;
    if (compress(block.get(), &compressed, reinterpret_cast<const Bytef*>(raw), length) != Z_OK) {
      fmt_error("%s: could not compress header %d of frame %s", name_, i - 1, frame);
      return -1;
    }
    const std::string sql =
        "INSERT INTO observations..dp_headers (dp_id, ext_id, hdr_data) VALUES (" +
        SybUtils::quoteForSQL(dpid) + ", " + std::to_string(i - 1) + ", " +
        makeHexBlock(block.get(), compressed) + ")";
    SybaseResultSet rs = setConnection().execute(sql);
    if (rs.commandSucceeded()) {
      rs.releaseResults();
      log_message("%s: header %s[%d] inserted in dp_headers table", name_, frame, i - 1);
    } else {
      log_message("[WARNING] %s: header %s[%d] not inserted in dp_headers table", name_, frame,
                  i - 1);
      // The flag is shared by the inserting methods. Left set, it could make insertBreldb or
      // ingestOthers take a later failure of another kind for a row already stored.
      glob_dup_key_insert_error = 0;
    }
  }
  if (fits_movabs_hdu(fits_, current, nullptr, &status) != 0) return cfitsioError(frame);
  return 0;
}

// Copies the selected keywords of the current HDU to dp_keywords in one transaction. The keyword
// fields of the instrument's description act as regular expressions here, not as plain names. It
// returns -1 without an instrument or a transaction, and 0 otherwise, also when the instrument has
// no selection or everything is rolled back.
int Lumbrel::dpKeywordsIngest(const char* path) {
  const char* frame = fileBasename(path);
  char instrument[TEXT_SIZE];
  getKeyword(frame, "INSTRUME", instrument, TEXT_SIZE);
  if (instrument[0] == '\0') {
    log_message("[WARNING] %s: can't ingest dp_keywords for frame %s (unknown instrument)", name_,
                frame);
    return -1;
  }
  const obs_tables* selection = nullptr;
  // The first match wins. Records are added at the head of the list, so of two entries for the
  // same instrument the one read last is used.
  for (const obs_tables* t = obs_tables_; t && !selection; t = t->next)
    if (std::strcmp(t->name, "dp_keywords") == 0 && std::strcmp(t->instrume, instrument) == 0)
      selection = t;
  if (selection == nullptr) return 0;

  SybaseConnection& db = setConnection();
  SybaseResultSet begin = db.execute("BEGIN TRANSACTION");
  if (!begin.commandSucceeded()) {
    fmt_error("%s: Could not begin DB transaction to ingest dp_keywords for frame %s", name_,
              frame);
    return -1;
  }
  begin.releaseResults();
  char dpid[1024];
  makeDPID(frame, dpid);
  // Each pattern is compiled once for the frame and then tested on every keyword; one
  // that does not compile is still reported at every keyword.
  std::vector<std::unique_ptr<Regex>> patterns;
  for (const obs_columns* c = selection->columns; c; c = c->next)
    patterns.push_back(std::make_unique<Regex>(c->keyword));
  int status = 0, nkeys = 0, examined = 0, inserted = 0;
  fits_get_hdrspace(fits_, &nkeys, nullptr, &status);
  for (int i = 1; i <= nkeys; ++i) {
    char name[FLEN_KEYWORD], value[FLEN_VALUE], comment[FLEN_COMMENT];
    // A read failure ends the scan but not the transaction: rows inserted before it are still
    // committed below.
    if (fits_read_keyn(fits_, i, name, value, comment, &status) != 0) {
      cfitsioError(path);
      break;
    }
    ++examined;
    // Commentary and blank cards have no value to type; the scan goes past them.
    if (value[0] == '\0') continue;
    char dtype = 0;
    if (fits_get_keytype(value, &dtype, &status) != 0) {
      // A status left positive would make the next cfitsio calls do nothing, so one card that
      // can't be typed would end the scan.
      status = 0;
      fits_clear_errmsg();
      continue;
    }
    std::string sqlValue;
    char type = 'U';
    // The cfitsio type letter picks both the SQL text and the letter stored in the type column. A
    // card value of 42 is stored as text with 'I', 1.5 with 'D' and a logical T with 'L'; a type
    // without a case of its own keeps 'U'.
    switch (dtype) {
      case 'C': {
        char text[FLEN_VALUE];
        fits_read_key(fits_, TSTRING, name, text, nullptr, &status);
        status = 0;
        sqlValue = SybUtils::quoteForSQL(text);
        type = 'S';
        break;
      }
      case 'F':
        sqlValue = SybUtils::quoteForSQL(value);
        type = 'D';
        break;
      case 'I':
        sqlValue = SybUtils::quoteForSQL(value);
        type = 'I';
        break;
      case 'L':
        sqlValue = std::strchr(value, 'T') ? "'T'" : "'F'";
        type = 'L';
        break;
      default:
        sqlValue = SybUtils::quoteForSQL(value);
        break;
    }
    size_t n = 0;
    for (const obs_columns* c = selection->columns; c; c = c->next) {
      // patterns was filled in the order of the column list, so n must advance once per column to
      // keep each expression beside its own record.
      const Regex& pattern = *patterns[n++];
      if (!pattern.ok) {
        fmt_error("could not compile: %s", c->keyword);
        // Ends the walk for this keyword: columns after the bad pattern are not tried, those
        // before it already were.
        break;
      }
      if (!pattern.matches(name)) continue;
      const std::string sql =
          "INSERT INTO dp_keywords (dp_id, keyword, comment, value, type) VALUES (" +
          SybUtils::quoteForSQL(dpid) + ", " + SybUtils::quoteForSQL(name) + ", " +
          SybUtils::quoteForSQL(comment) + ", " + sqlValue + ", '" + type + "')";
      SybaseResultSet rs = db.execute(sql);
      if (rs.commandSucceeded()) {
        rs.releaseResults();
        ++inserted;
      }
      glob_dup_key_insert_error = 0;
    }
  }
  fits_clear_errmsg();
  // One inserted row is enough to commit. Otherwise the rollback closes the transaction, so that
  // later statements on this connection don't run inside it.
  if (examined > 0 && inserted > 0) {
    db.execute("COMMIT TRANSACTION").releaseResults();
    log_message("%s: frame %s inserted in dp_keywords table (%d keywords out of %d)", name_, frame,
                inserted, examined);
  } else {
    db.execute("ROLLBACK TRANSACTION").releaseResults();
    log_message("%s: frame %s not inserted in dp_keywords table", name_, frame);
  }
  return 0;
}
