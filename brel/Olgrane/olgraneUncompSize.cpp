// The uncompressed size of one file, from the site's script.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "olgrane.h"
#include "toolChild.h"
#include "toolGlobals.h"

namespace {

int systemError(const char* what) {
  formatMessage(MSG_SYSTEM_ERROR, what);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -15;
}

// A private directory, so that no other process can predict or take over the name
// the script writes to.
bool makeTemporary(std::string* dir, std::string* file) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/Olgrane.XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  *dir = pattern;
  *file = pattern + "/size";
  return true;
}

// 0 and the number, 1 when the file holds no decimal integer.
int readSize(FILE* in, long long* value) { return fscanf(in, "%lld", value) == 1 ? 0 : 1; }

}  // namespace

int getUncompSize(const char* path, char compression, int* size) {
  *size = 0;
  std::string dir;
  std::string file;
  if (!makeTemporary(&dir, &file)) return systemError("mkdtemp");
  char type[2] = {compression, '\0'};
  char* args[] = {globals.gScript, const_cast<char*>(path), file.data(), type, nullptr};
  // A script that cannot start counts as failed.
  pid_t child = toolChildStart(args, false, 127, nullptr);
  if (child < 0) {
    rmdir(dir.c_str());
    return systemError("fork");
  }
  int status = 0;
  toolChildWait(child, &status);
  int rc = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    FILE* in = fopen(file.c_str(), "r");
    if (!in) return systemError(file.c_str());
    long long value = 0;
    int read = readSize(in, &value);
    fclose(in);
    if (read != 0) {
      formatMessage(-8);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      rc = -8;
    } else {
      // The size fields are signed 32 bits; the caller reports what does not fit.
      *size = value < 0 || value > INT_MAX ? -1 : static_cast<int>(value);
    }
  }
  if (unlink(file.c_str()) != 0) {
    formatMessage(-12, file.c_str());
    printMessage(msg, MSG_LOG | MSG_SCREEN);
  }
  rmdir(dir.c_str());
  return rc;
}
