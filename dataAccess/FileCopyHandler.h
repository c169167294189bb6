// Puts a copy of a file at a given path, whichever host holds the file and whichever
// host receives it: a local copy, an FTP download, or an FTP upload (after a download
// when the file lies on a third host). FTP logins come from the user's netrc file.
// globalInit() runs once before the first handler, globalRelease() after the last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class FileCopyHandler {
 public:
  FileCopyHandler();
  ~FileCopyHandler();
  FileCopyHandler(const FileCopyHandler&) = delete;
  FileCopyHandler& operator=(const FileCopyHandler&) = delete;

  static int globalInit();
  static int globalRelease();

  // 0, or -1 after an ERROR line; size gets the bytes written when they can be read.
  int getFile(std::string hostName, std::string originFile, std::string targetFile, int32_t& size);
  int uploadFile(std::string hostName, std::string fileHost, std::string originFile,
                 std::string targetFile, int32_t& size);

  class FileCopyHandlerImpl;

 private:
  std::unique_ptr<FileCopyHandlerImpl> pimpl_;
};
