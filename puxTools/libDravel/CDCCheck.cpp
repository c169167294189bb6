/*
 * Tests command-line words, dates and files, and picks from a header list the descriptors that a
 * download mode wants. A date goes through a whole-text pattern match, then number ranges, then a
 * calendar stamp compared with today, each step relying on the one before it. File tests work by
 * opening the path for reading, and the download check applies that test to each line of a list
 * file. Selection turns descriptors into ClassAd records, runs the mode's query over them and
 * builds new descriptors from the records it returns.
 */
#include "CDCCheck.h"

#include <dirent.h>
#include <log4cplus/loggingmacros.h>
#include <regex.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "CDCClassAdLstOwner.h"
#include "CDCHeaderDescriptor.h"
#include "CZelFUQuery.h"
#include "DravelLogger.h"
#include "TimeStamp.h"

namespace {

// The digit classes are loose: 2006-19-39 fits the pattern, and isARelevantDate() then refuses
// month 19. The three bracketed groups give year, month and day.
const char* const DATE_PATTERN =
    "([1-2]{1,1}[0-9]{3,3})-([0-1]{1,1}[0-9]{1,1})-([0-3]{1,1}[0-9]{1,1})";

// Every frame but the SCIENCE and ACQUISITION frames of observing mode v.
const char* const SERVICE_QUERY =
    "(DPR.CATG != \"SCIENCE\" AND DPR.CATG != \"ACQUISITION\") OR (DPR.CATG == \"SCIENCE\" AND "
    "OBS.MODE != \"v\") OR (DPR.CATG == \"ACQUISITION\" AND OBS.MODE != \"v\")";
const char* const CALIB_QUERY = "DPR.CATG == \"CALIB\"";

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
typedef std::unique_ptr<std::FILE, FileCloser> FilePtr;

FilePtr openForReading(const t_expression& path) { return FilePtr(std::fopen(path.c_str(), "r")); }

// getline() allocates and enlarges this buffer itself, so one object serves a whole file and the
// destructor frees it, also after a failed read.
struct LineBuffer {
  ~LineBuffer() { std::free(text); }
  char* text = nullptr;
  size_t size = 0;
};

// One whole line without its newline; false at the end of the file or on a read
// error (tell them apart with ferror).
bool readLine(std::FILE* file, LineBuffer& buffer, t_expression& line) {
  // The length includes the newline when there is one; a last line that ends without a newline is
  // still returned.
  const ssize_t length = getline(&buffer.text, &buffer.size, file);
  if (length < 0) return false;
  line.assign(buffer.text, static_cast<size_t>(length));
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return true;
}

// A group that took no part in the match has the start offset -1, which must not reach substr().
t_matched group(const t_expression& text, const regmatch_t& match) {
  if (match.rm_so < 0) return t_matched();
  return text.substr(match.rm_so, match.rm_eo - match.rm_so);
}

}  // namespace

CDCCheck::~CDCCheck() {}

// The word must match exactly, case included: "raw_fits" and "r" pass, "R" does not.
void CDCCheck::fetchType(const t_expression& rtypeStr, t_zel_bool& ristypeEvaluated) const {
  static const char* const TYPES[] = {"header", "h", "raw_fits", "r", "proc_calib", "p"};
  ristypeEvaluated = false;
  for (const char* type : TYPES) {
    if (rtypeStr == type) ristypeEvaluated = true;
  }
}

// Long words and their one-letter forms share a mode; "service" and "select" have no short form
// here.
t_dc_mode CDCCheck::fetchMode(const t_expression& rmodeStr, t_zel_bool& rismodeEvaluated) const {
  static const struct {
    const char* word;
    t_dc_mode mode;
  } MODES[] = {{"all", APP_DC_MODE_ALL},         {"a", APP_DC_MODE_ALL},
               {"service", APP_DC_MODE_SERVICE}, {"calib", APP_DC_MODE_CALIB},
               {"c", APP_DC_MODE_CALIB},         {"select", APP_DC_MODE_SELECT},
               {"list", APP_DC_MODE_LIST},       {"l", APP_DC_MODE_LIST}};
  rismodeEvaluated = false;
  for (const auto& entry : MODES) {
    if (rmodeStr == entry.word) {
      rismodeEvaluated = true;
      return entry.mode;
    }
  }
  return APP_DC_MODE_ALL;
}

t_return_code CDCCheck::decomposition(const t_expression& rdateStr, t_matched& ryearValStr,
                                      t_matched& rmonthValStr, t_matched& rdayValStr) const {
  regex_t preg;
  if (regcomp(&preg, DATE_PATTERN, REG_EXTENDED) != 0) {
    LOG4CPLUS_ERROR(dravelLogger(), "Compilation problem with " << DATE_PATTERN);
    return -1;
  }
  // Slot 0 holds the whole match and slots 1 to 3 the groups.
  regmatch_t pmatch[4];
  const int rc = regexec(&preg, rdateStr.c_str(), 4, pmatch, 0);
  // The pattern can go before the result is read, because pmatch holds offsets into the date text
  // and nothing of preg. Freeing it here covers both returns below.
  regfree(&preg);
  // The date text names files and directories later on: only a text that is the date
  // as a whole passes, never one that holds a date among other characters.
  if (rc != 0 || pmatch[0].rm_so != 0 || static_cast<size_t>(pmatch[0].rm_eo) != rdateStr.size())
    return -2;
  // The outputs are written only on success; after -1 or -2 they keep what the caller had in them.
  ryearValStr = group(rdateStr, pmatch[1]);
  rmonthValStr = group(rdateStr, pmatch[2]);
  rdayValStr = group(rdateStr, pmatch[3]);
  return 0;
}

t_zel_bool CDCCheck::isARelevantDate(const t_expression& rdateStr) const {
  t_matched year, month, day;
  if (decomposition(rdateStr, year, month, day) != 0) {
    LOG4CPLUS_ERROR(dravelLogger(), "Pattern YYYY-MM-DD not followed with " << rdateStr);
    return false;
  }
  // The pattern guarantees two digits, and atoi reads them as decimal, so "08" gives 8.
  const int monthVal = std::atoi(month.c_str());
  const int dayVal = std::atoi(day.c_str());
  if (monthVal < 1 || monthVal > 12) {
    LOG4CPLUS_ERROR(dravelLogger(), "Month " << monthVal << " not in [1, 12]");
    return false;
  }
  if (dayVal < 1 || dayVal > 31) {
    LOG4CPLUS_ERROR(dravelLogger(), "Day " << dayVal << " not in [1, 31]");
    return false;
  }
  // A day beyond its month's end (2006-02-31) makes no stamp; its MJD of 0 would
  // otherwise pass as a date long past.
  const TimeStamp requested(rdateStr.c_str());
  if (requested.status() != 0) {
    LOG4CPLUS_ERROR(dravelLogger(), "Date " << rdateStr << " is not a day of the calendar");
    return false;
  }
  const TimeStamp today;
  // The comparison is strict: a stamp equal to today's passes.
  if (requested.mjd_ > today.mjd_) {
    LOG4CPLUS_ERROR(dravelLogger(), "Date requested > Date of today");
    return false;
  }
  return true;
}

t_zel_bool CDCCheck::isAnExistingFile(const t_expression& rfileName) const {
  // Existing means that it can be opened for reading, so a file without read permission counts as
  // missing. The temporary handle closes at the end of the statement.
  return openForReading(rfileName) != nullptr;
}

t_zel_bool CDCCheck::isAnExistingDirectory(const t_expression& rdirName) const {
  DIR* dir = opendir(rdirName.c_str());
  if (dir == nullptr) return false;
  closedir(dir);
  return true;
}

t_zel_bool CDCCheck::isAnEmptyFile(const t_expression& rfileName) const {
  FilePtr file = openForReading(rfileName);
  // The null test must come first, since fgetc needs an open file. A read error on the first
  // character also gives EOF and so counts as empty.
  return file == nullptr || std::fgetc(file.get()) == EOF;
}

// The first missing file ends the check. "A.fits 12" is looked up as "A.fits"; "A.fits[1]" has no
// space, so its "]" at position 8 gives an end of 9 and the whole name is kept. An empty list
// counts as complete.
t_zel_bool CDCCheck::isACompleteDownload(const t_expression& rhdrListFileName,
                                         const t_expression& rdirectoryPathStr) const {
  FilePtr list = openForReading(rhdrListFileName);
  if (list == nullptr) {
    LOG4CPLUS_ERROR(dravelLogger(), "The file " << rhdrListFileName << " cannot be open");
    return false;
  }
  LineBuffer buffer;
  t_expression line;
  while (readLine(list.get(), buffer, line)) {
    // An extension's line is its name alone, which ends in "[n]".
    bool extensionLine = false;
    size_t end = line.find(' ');
    if (end == t_expression::npos) {
      end = line.find(']');
      // A line with neither a space nor a "]", such as a blank one, gives no file name, and the
      // answer is false.
      if (end == t_expression::npos) return false;
      ++end;
      extensionLine = true;
    }
    const t_expression path = rdirectoryPathStr + "/" + line.substr(0, end);
    if (!isAnExistingFile(path)) {
      // Only a missing extension is reported on the terminal and in the log; a missing ordinary
      // file just gives false.
      if (extensionLine) {
        const std::string text = "The file " + path + " has not been downloaded";
        std::cerr << "\n" << text << std::flush;
        LOG4CPLUS_ERROR(dravelLogger(), text);
      }
      return false;
    }
  }
  // A read error leaves the rest of the list unchecked.
  return std::ferror(list.get()) == 0;
}

t_fits_query CDCCheck::fetchQueryFromMode(const t_dc_mode& rmode, t_expression& rselectQuery,
                                          t_zel_bool& risQueryFound) const {
  risQueryFound = false;
  switch (rmode) {
    case APP_DC_MODE_SERVICE:
      risQueryFound = true;
      return SERVICE_QUERY;
    case APP_DC_MODE_CALIB:
      risQueryFound = true;
      return CALIB_QUERY;
    case APP_DC_MODE_SELECT:
      // An empty query leaves the flag cleared, so the caller stops before running it.
      if (rselectQuery.empty()) return t_fits_query();
      risQueryFound = true;
      return rselectQuery;
    default:
      return t_fits_query();
  }
}

t_header_descriptor_lst* CDCCheck::selectFileDescriptors(const t_dc_mode& rmode,
                                                         const t_expression& rhdrListFileName,
                                                         t_expression selectQuery) {
  // Held by a unique_ptr so that the early returns below free the list; release() hands it to the
  // caller in the one case where it is the answer.
  std::unique_ptr<t_header_descriptor_lst> descriptors(
      CDCHeaderDescriptor::factory(rhdrListFileName));
  if (rmode == APP_DC_MODE_ALL) return descriptors.release();

  // Declared before `selected`, hence destroyed after it: the records outlive the list that points
  // at them.
  const CDCClassAdLstOwner records(CDCHeaderDescriptor::factory(descriptors.get()));
  t_zel_bool isQueryFound = false;
  const t_fits_query query = fetchQueryFromMode(rmode, selectQuery, isQueryFound);
  if (!isQueryFound) return nullptr;

  log4cplus::Logger logger = dravelLogger();
  LOG4CPLUS_DEBUG(logger, "Query " << query << " on " << rhdrListFileName);
  // The query's list points at our own records: they go with `records`, not with it.
  const std::unique_ptr<t_classadd_lst> selected(CZelFUQuery().query(query, *records.get()));
  if (selected == nullptr) {
    LOG4CPLUS_ERROR(logger, "No files retrieved from the query " << query);
    return nullptr;
  }
  std::unique_ptr<t_header_descriptor_lst> result(new t_header_descriptor_lst);
  for (const classad::ClassAd* record : *selected) {
    // The descriptors must be built here, while the records still exist; both go when the function
    // returns.
    result->push_back(CDCHeaderDescriptor(*record));
  }
  return result.release();
}
