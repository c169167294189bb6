// libfennick Mem: a file named by the process, or a buffer it holds.
//
// A file object knows its path (and, for a symbolic link, the file the link leads to)
// and can load the file's bytes. A Mem never creates, changes or removes a file: the
// file a handler received stays in place after the object is emptied or destroyed,
// whatever owner() says. owner() only records whether the holder owns the contents.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Mem {
 public:
  enum FileOptions { FILE_DEFAULTS = 0, FILE_RDWR = 1 };

  // An empty object; assigning it to another object empties that one.
  Mem();
  // Opens a file; status() is 0 when it exists and can be opened with the options.
  Mem(const char* path, int options, int reserved);
  // A writable zero-filled buffer of length bytes.
  explicit Mem(size_t length);

  int status() const { return status_; }
  // 0: the file (the target of a symbolic link); 1: the path as given. Null for a
  // buffer or an empty object.
  const char* filename(int link = 0) const;
  bool isFile() const { return !path_.empty(); }
  // Reads the whole file; myptr() then holds its bytes and a terminating zero byte.
  // Returns 0, or non-zero when it cannot be read.
  int loadFileInMemory();
  char* myptr() { return data_.empty() ? nullptr : data_.data(); }
  const char* myptr() const { return data_.empty() ? nullptr : data_.data(); }
  // Bytes of the buffer, of the loaded file, or of the file on disk.
  size_t size() const;
  int options() const { return options_; }
  void owner(int owns) { owner_ = owns; }
  int owner() const { return owner_; }

 private:
  int status_;
  int options_;
  int owner_;
  std::string path_;    // as given
  std::string target_;  // the file it leads to
  std::vector<char> data_;
  size_t length_;  // of the buffer or the loaded file
  bool loaded_;
};
