#pragma once

#include <string>
#include <vector>

#include "ReportEntry.h"

// The text of one replication report: a header with title, date, context and
// summary, the entries in the order added, and a footer.
class Report {
 public:
  // Fields: title, date, context, summary.
  static const char* const REPORT_HDR_FORMAT;
  static const char* const REPORT_FOOTER_FORMAT;

  Report(const std::string& title, const std::string& context);

  void setSummary(const std::string& summary) { summary_ = summary; }
  const std::string& getSummary() const { return summary_; }
  void addReportEntry(const std::string& info) { reportEntries_.emplace_back(info); }
  const std::vector<ReportEntry>& reportEntries() const { return reportEntries_; }

  // Dated now, by the archive-server library's time stamp.
  void generateReport(std::string& out) const;
  void generateReport(std::string& out, const std::string& date) const;

 private:
  std::string title_;
  std::string context_;
  std::string summary_;
  std::vector<ReportEntry> reportEntries_;
};
