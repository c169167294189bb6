/*
 * Builds the text of a report: a header filled from title, date, context and summary, the entries
 * one per line, then the footer.
 */
#include "Report.h"

#include <cstdio>

#include "kesmo.h"

#define REPORT_RULE_EQ "==========================================================================="
#define REPORT_RULE_DASH \
  "---------------------------------------------------------------------------"

const char* const Report::REPORT_HDR_FORMAT = REPORT_RULE_EQ
    "\n"
    "%s\n" REPORT_RULE_DASH
    "\n"
    "Date:    %s\n"
    "Context: %s\n"
    "Summary: %s\n" REPORT_RULE_DASH
    "\n"
    "Report Entries:\n"
    "\n";
const char* const Report::REPORT_FOOTER_FORMAT = REPORT_RULE_EQ "\n\n";

Report::Report(const std::string& title, const std::string& context)
    : title_(title), context_(context) {}

void Report::generateReport(std::string& out) const { generateReport(out, kesmoGenIsoTime(6)); }

void Report::generateReport(std::string& out, const std::string& date) const {
  // This call only measures: it returns the length without the closing null, hence the extra byte
  // in the buffer and the resize after filling. A header of 300 characters needs 301 bytes and
  // ends as a string of 300.
  const int size = std::snprintf(nullptr, 0, REPORT_HDR_FORMAT, title_.c_str(), date.c_str(),
                                 context_.c_str(), summary_.c_str());
  std::string header(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(&header[0], header.size(), REPORT_HDR_FORMAT, title_.c_str(), date.c_str(),
                context_.c_str(), summary_.c_str());
  header.resize(static_cast<size_t>(size));
  // Replaces whatever out held; the lines after this append.
  out = header;
  for (const ReportEntry& entry : reportEntries_) out += entry.info() + "\n";
  out += REPORT_FOOTER_FORMAT;
}
