/*
 * Runs the uncompress program on names ending in ".Z" and passes other names through unchanged,
 * reporting the resulting name through finalFilename.
 */
#include "UncompressListener.h"

#include "ProgramRunner.h"
#include "ZelLog.h"

const char* const UncompressListener::UNCOMPRESS_PROGRAM = "/usr/bin/uncompress";

int UncompressListener::afterRetrieve(const std::string& filename, std::string& finalFilename) {
  // Three characters is the least that leaves a name once ".Z" is removed: "a.Z" becomes "a".
  if (filename.size() < 3) {
    ZEL_LOG_ERROR("Filename too short %s", filename.c_str());
    return -1;
  }
  if (filename.compare(filename.size() - 2, 2, ".Z") != 0) {
    finalFilename = filename;
    return 0;
  }
  ZEL_LOG_DEBUG("Uncompressing file %s", filename.c_str());
  // A name starting with "-" would be read as an option.
  const std::string argument = filename[0] == '-' ? "./" + filename : filename;
  // With -f an existing output file is overwritten without a question.
  const std::vector<std::string> argv{UNCOMPRESS_PROGRAM, "-f", argument};
  ZEL_LOG_DEBUG("Executing shell command '%s'", ProgramRunner::commandLine(argv).c_str());
  finalFilename = filename.substr(0, filename.size() - 2);
  const int status = ProgramRunner::run(argv);
  if (status != 0) {
    ZEL_LOG_ERROR("Uncompressing %s failed with status %d", filename.c_str(), status);
    // The runner's -1 is passed on; any other failing status is reduced to 1.
    return status == -1 ? -1 : 1;
  }
  return 0;
}
