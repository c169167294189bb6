/*
 * Points the CZelUtilsLogs logger at a file in a private temporary directory and hands a test the
 * records appended since its last look, each cut down to level and message.
 */
#include "DravelLogFile.h"

#include <sstream>

#include "Files.h"

DravelLogFile::DravelLogFile(t_zel_log_level level) : path_(dir_.file("dravel.log")) {
  // Large enough never to roll over within a test.
  CZelUtilsLogs::init(path_, "dravel", 10 * 1024 * 1024, 0);
  CZelUtilsLogs::zel_log4cp_set_log_level(level);
}

std::vector<std::string> DravelLogFile::take() {
  const std::string text = testsupport::readFile(path_);
  std::istringstream in(text.substr(seen_));
  // The next call starts behind everything read here, so no record is returned twice.
  seen_ = text.size();
  std::vector<std::string> records;
  // "<time> [LEVEL] message [location]"
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find(" [");
    const size_t close = line.find("] ", open);
    const size_t location = line.rfind(" [");
    if (open == std::string::npos || close == std::string::npos || location <= close) {
      records.push_back("?? " + line);
      continue;
    }
    // Levels are padded inside the brackets: "[INFO ]" becomes "INFO".
    std::string level = line.substr(open + 2, close - open - 2);
    while (!level.empty() && level.back() == ' ') level.pop_back();
    records.push_back(level + " " + line.substr(close + 2, location - close - 2));
  }
  return records;
}
