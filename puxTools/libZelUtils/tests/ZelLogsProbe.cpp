// zelLogsProbe <log file> <max size> <backups> [pre]: sets up the data client's
// logging in a fresh process and logs one INFO record; with "pre", first logs before
// init. Exit 2 when the logger name is not empty before init.
#include <cstdlib>
#include <string>

#include "CZelUtilsLogs.h"

int main(int argc, char** argv) {
  if (argc < 4) return 1;
  if (!CZelUtilsLogs::_instanceNameStr.empty()) return 2;
  if (argc > 4 && std::string(argv[4]) == "pre") {
    CZelUtilsLogs::log(ZEL_FATAL_LOG_LEVEL, "before init");
  }
  CZelUtilsLogs::init(argv[1], "dravel", std::atoi(argv[2]), std::atoi(argv[3]));
  CZelUtilsLogs::zel_log4cp_set_log_level(ZEL_INFO_LOG_LEVEL);
  CZelUtilsLogs::log(ZEL_INFO_LOG_LEVEL, "after init");
  return 0;
}
