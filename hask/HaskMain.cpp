// Hask: level-0 quality-control values of the science frames of one directory,
// checked against their observing constraints. The status is always 0: failures are
// in the log and the report.
#include "HaskFrameAnalyser.h"
#include "ZelLog.h"

int main(int argc, char** argv) {
  HaskFrameAnalyser analyser(argc, argv);
  const int configured = analyser.configure();
  if (configured == 0) {
    ZEL_LOG_INFO("Configuration successful");
    if (analyser.getReport() == 0) {
      ZEL_LOG_INFO("Getting report successful");
    } else {
      ZEL_LOG_INFO("Getting report failed");
    }
  } else if (configured == -1) {
    ZEL_LOG_ERROR("Configuration failed");
  }
  return 0;
}
