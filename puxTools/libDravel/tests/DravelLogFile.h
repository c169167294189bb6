// The data-client log of one test: CZelUtilsLogs set up on a private file, and the
// records written since the last look, as "LEVEL message" texts.
#pragma once

#include <string>
#include <vector>

#include "CZelUtilsLogs.h"
#include "TempDir.h"

class DravelLogFile {
 public:
  explicit DravelLogFile(t_zel_log_level level = ZEL_TRACE_LOG_LEVEL);

  const std::string& path() const { return path_; }
  // "ERROR text", "WARN text", ... of every record since the previous call.
  std::vector<std::string> take();

 private:
  testsupport::TempDir dir_{"dravellog"};
  std::string path_;
  size_t seen_ = 0;
};
