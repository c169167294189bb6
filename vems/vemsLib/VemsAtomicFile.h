// A file of a fixed name in a directory others may write into (a poll directory
// is group-writable by design). It is made new and exclusively under a unique
// temporary name beside the final one and renamed into place, so a symbolic link
// planted under either name is never followed, and a reader never sees half a file.
#pragma once
#include <cstddef>
#include <string>
#include <sys/types.h>

class VemsAtomicFile {
 public:
  // Creates "<path>.XXXXXX.tmp" with the given mode; ok() tells whether it worked
  // (errno then holds the reason).
  explicit VemsAtomicFile(const std::string& path, mode_t mode = 0644);
  ~VemsAtomicFile();
  VemsAtomicFile(const VemsAtomicFile&) = delete;
  VemsAtomicFile& operator=(const VemsAtomicFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // The file as created; it goes away with the object unless committed.
  const std::string& temporaryPath() const { return tmp_; }
  // Writes all of data; false (errno set) on failure.
  bool write(const void* data, size_t size);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // Appends everything from fd's offset to its end, in the kernel where it can.
  bool copyFrom(int fd);
  // Closes the file and renames it onto path; false (errno set) when a step failed,
  // and the temporary file is gone.
  bool commit();

 private:
  std::string path_;
  std::string tmp_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes a staged message (0600: it may carry a subscription password; links and
// rcp -p keep the mode) to path through a VemsAtomicFile; 0, or the status of the
// report "can't open file: " / "error writing file: " with the path.
int vemsStageFile(const char* path, const void* data, size_t size);
