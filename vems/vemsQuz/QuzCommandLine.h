// The server's command line: option-value pairs, the environment's defaults and the
// task name.
#pragma once

#include <string>

#include "QuzData.h"
#include "vemsSubscriberOptions.h"

struct QuzOptions : VemsSubscriberOptions {
  std::string checkCommand;
  bool useThreads = false;
  FileType fileType = ALLFILES;
  std::string taskName;
  bool version = false;
};

// 0 with the options filled (version set when -version came first), or the status of
// the usage error.
int parseQuzOptions(int argc, const char* const* argv, QuzOptions& options);
