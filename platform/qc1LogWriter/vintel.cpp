/*
 * Validates the dictionary directory, the instrument name and each PAF file, then appends one line
 * per file to the instrument's log. The lines are collected in memory before the log is opened, so
 * an unreadable file late in the list leaves the log as it was.
 */
#include "vintel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "qualityLogNotice.h"

namespace {

std::string nowIso() {
  const std::time_t now = std::time(nullptr);
  struct tm fields;
  gmtime_r(&now, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
  return text;
}

bool isDirectory(const char* path) {
  struct stat info;
  return path != nullptr && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

extern "C" int vintel(vintel_config* config) {
  if (!isDirectory(config->qc1dic_path)) {
    e_error("QC1 dictionary directory %s is not a directory",
            config->qc1dic_path != nullptr ? config->qc1dic_path : "(none)");
    return -1;
  }
  // The instrument names the log file: it must stay inside the log directory.
  if (std::strchr(config->instrument, '/') != nullptr || config->instrument[0] == '.') {
    e_error("invalid instrument name %s", config->instrument);
    return -1;
  }
  std::string lines;
  // Taken once, so the lines of one call share the same time; the fallback is in UTC.
  const std::string when = config->datetime != nullptr ? config->datetime : nowIso();
  for (char** name = config->name_i; name != nullptr && *name != nullptr; ++name) {
    if (::access(*name, R_OK) != 0) {
      e_error("cannot read PAF file %s", *name);
      return -1;
    }
    lines += when + " " + config->instrument + " " + *name + "\n";
  }
  const std::string log = std::string(config->vintel_path != nullptr ? config->vintel_path : ".") +
                          "/QC1_" + config->instrument + ".log";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    e_error("cannot open log file %s", log.c_str());
    return -1;
  }
  // A short write counts as a failure. An empty file list writes 0 bytes and succeeds, with the
  // log created if it was absent.
  const bool written =
      ::write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  // close stands first in the condition so that the descriptor is released even after a failed
  // write.
  if (::close(fd) != 0 || !written) {
    e_error("cannot write log file %s", log.c_str());
    return -1;
  }
  return 0;
}
