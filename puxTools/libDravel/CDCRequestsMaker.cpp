/*
 * Builds the observing-mode statement and splits programme identifiers with a POSIX extended
 * regular expression. The call operator uses the whole identifier as a substring pattern, while
 * fetchIDs takes its parts from decomposition and joins them into digit strings. The class keeps
 * no state between calls.
 */
#include "CDCRequestsMaker.h"

#include <log4cplus/loggingmacros.h>
#include <regex.h>

#include <string>

#include "DravelLogger.h"
#include "SybUtils.h"

namespace {

const char* const PROG_ID_PATTERN = "([0-9]{2,3}).([A-Z]{1,1})-([0-9]{4,4})[(]([A-I]{1,1})[)]";

t_matched group(const t_expression& text, const regmatch_t& match) {
  // A group that took no part in the match has offset -1, which must not reach substr.
  if (match.rm_so < 0) return t_matched();
  return text.substr(match.rm_so, match.rm_eo - match.rm_so);
}

// The identifier goes into the statement only as the body of a quoted literal.
t_expression containsPattern(const t_expression& id) {
  return SybUtils::quoteForSQL("%" + id + "%");
}

}  // namespace

CDCRequestsMaker::~CDCRequestsMaker() {}

void CDCRequestsMaker::operator()(const t_expression& rprog_id, const t_expression& rtechProgId,
                                  t_expression& rquery) const {
  rquery = "select osched.obs_mode from trosk70..sched_rep osched where osched.progid like " +
           containsPattern(rprog_id);
  // "%%" would match every row and exclude them all: with no technical programme
  // there is nothing to leave out.
  if (!rtechProgId.empty()) {
    rquery += " and osched.progid not like " + containsPattern(rtechProgId);
  }
  LOG4CPLUS_DEBUG(dravelLogger(), "query="
                                      << ":" << rquery << ":");
}

void CDCRequestsMaker::decomposition(const t_expression& rprog_id, t_matched& rperiodValStr,
                                     t_matched& rpanelValStr, t_matched& rnumValStr,
                                     t_matched& rrunValStr) const {
  regex_t preg;
  if (regcomp(&preg, PROG_ID_PATTERN, REG_EXTENDED) != 0) {
    LOG4CPLUS_ERROR(dravelLogger(), "Compilation problem with " << PROG_ID_PATTERN);
    return;
  }
  // Slot 0 holds the whole match and slots 1 to 4 the groups, in the order of the parentheses in
  // PROG_ID_PATTERN.
  regmatch_t pmatch[5];
  const int rc = regexec(&preg, rprog_id.c_str(), 5, pmatch, 0);
  regfree(&preg);
  if (rc != 0) return;
  rperiodValStr = group(rprog_id, pmatch[1]);
  rpanelValStr = group(rprog_id, pmatch[2]);
  rnumValStr = group(rprog_id, pmatch[3]);
  rrunValStr = group(rprog_id, pmatch[4]);
}

void CDCRequestsMaker::fetchIDs(const t_expression& rprog_id, t_expression& robs_id,
                                t_expression& rrun_id) const {
  t_matched period, panel, number, run;
  decomposition(rprog_id, period, panel, number, run);
  // The four strings start empty and stay so when the split fails, so an empty run marks failure
  // and protects the [0] accesses below.
  if (run.empty()) {
    robs_id.clear();
    rrun_id.clear();
    return;
  }
  // For 076.C-0123(B) the period becomes 76, robs_id 7601230 and rrun_id 76012301, as run B counts
  // 1 from A.
  if (period[0] >= '0' && period[0] <= '2') period.erase(0, 1);
  robs_id = period + number + "0";
  rrun_id = robs_id + std::to_string(run[0] - 'A');
}
