#pragma once

#include <string>

// One line of a replication report, without its line end.
class ReportEntry {
 public:
  explicit ReportEntry(const std::string& info) : info_(info) {}
  const std::string& info() const { return info_; }

 private:
  std::string info_;
};
