// The server's command line: option-value pairs, the environment's defaults and the
// task name.
#pragma once

#include <string>

#include "QuzData.h"

struct QuzOptions {
  std::string quzHost, quzId, quzData, polldir, baddir, logpath = "-", checkCommand, id;
  bool backlog = true, logdb = false, useThreads = false;
  std::string backsince = "*", backto = "*";
  FileType fileType = ALLFILES;
  int verbose = 0;
  std::string taskName;
  bool version = false;
};

// 0 with the options filled (version set when -version came first), or the status of
// the usage error.
int parseQuzOptions(int argc, const char* const* argv, QuzOptions& options);
