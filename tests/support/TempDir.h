// A fresh private directory under /tmp (mkdtemp, mode 0700), removed with all its
// contents on destruction, and at exit() when the stack is not unwound (a death
// test's child). Under ctest (ZEL_TEST_TEMP_LIST set) each directory is also listed
// there, so that the run's last test removes those of test processes that were
// killed (a time-out) or ended without exit().
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "zeltest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }

 private:
  std::string path_;
};

}  // namespace testsupport
