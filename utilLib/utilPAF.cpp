#include "utilPAF.h"

#include <climits>
#include <cstdio>
#include <sys/stat.h>

#include "vrmPath.h"

namespace {

bool exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

}  // namespace

utilPAF::utilPAF() : ovrmSHORT_FITS(nullptr, nullptr), timesNextKeyCalled_(0) {}

utilSTAT utilPAF::Load(const char* fileName) {
  if (fileName == nullptr) return FAILURE;
  // Buffers of the system's path size; every resolution and composition is checked
  // against them instead of running over.
  char resolved[PATH_MAX];
  if (vrmResolvePath(fileName, resolved, sizeof resolved, ErrStack()) != vrmSUCCESS) return FAILURE;
  const char* path = resolved;
  char inPwd[PATH_MAX];
  if (resolved[0] != '/') {
    char pattern[PATH_MAX];
    int n = std::snprintf(pattern, sizeof pattern, "$PWD/%s", fileName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof pattern) {
      errAdd(ErrStack(), "util", "utilPAF", "file name too long: %.64s...", fileName);
      return FAILURE;
    }
    if (vrmResolvePath(pattern, inPwd, sizeof inPwd, ErrStack()) != vrmSUCCESS) return FAILURE;
    path = exists(inPwd) ? inPwd : fileName;
  }
  return utilStat(LoadShortFitsFile(path, "", nullptr, 0, 0));
}

utilSTAT utilPAF::NextKey() {
  ++timesNextKeyCalled_;
  if (timesNextKeyCalled_ <= NumberOfKeywords() && NextKeyword(nullptr) != vrmSUCCESS)
    return FAILURE;
  return SUCCESS;
}

utilSTAT utilPAF::ResetKeyPtr() {
  timesNextKeyCalled_ = 0;
  return utilStat(ResetKeywordPtr());
}
