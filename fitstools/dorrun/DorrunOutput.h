#pragma once

#include <string>

// True when a stored file name may be written from here: not absolute and without
// a ".." component, so a FITS file from outside cannot choose where it writes.
bool isSafeStoredName(const std::string& name);

// A member being written: created new under a temporary name in the directory of its
// stored name, renamed to that name only by commit(), removed otherwise, so that a
// failed run never leaves a short file under the final name.
class MemberFile {
 public:
  // Fails (isOpen() false) when the directory does not exist or a symbolic link
  // stands at the stored name: neither is followed or created.
  explicit MemberFile(const std::string& name);
  ~MemberFile();
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  bool writeAll(const void* data, size_t n);
  // Closes and renames into place; false (temporary removed) on any failure.
  bool commit();

 private:
  std::string name_;
  std::string temporary_;
  int fd_ = -1;
};
