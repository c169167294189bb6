// The libcurl side of FileCopyHandler: one easy handle, the local copy, the download
// and the upload. Private to the file copy library.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FileCopyHandler.h"

class FileCopyHandler::FileCopyHandlerImpl {
 public:
  FileCopyHandlerImpl();
  ~FileCopyHandlerImpl();
  FileCopyHandlerImpl(const FileCopyHandlerImpl&) = delete;
  FileCopyHandlerImpl& operator=(const FileCopyHandlerImpl&) = delete;

  int getFile(const std::string& hostName, const std::string& originFile,
              const std::string& targetFile, int32_t& size);
  int uploadFile(const std::string& hostName, const std::string& fileHost, std::string originFile,
                 const std::string& targetFile, int32_t& size);

 private:
  static constexpr long TRUE = 1;
  static constexpr long FALSE = 0;

  // A download's target. The data go to a temporary file beside the target, created
  // when the first data arrive, and renamed onto the target only after the whole
  // transfer succeeded: a broken transfer never leaves a file under the target name.
  struct FtpFile {
    const char* filename = nullptr;  // borrowed
    FILE* stream = nullptr;
    std::string tempName;
    ~FtpFile();
    // Closes the stream; false when buffered data could not be written.
    bool close();
    void discard();
  };

  int performLocalCopy(const std::string& originFile, const std::string& targetFile, int32_t& size);
  static size_t my_fwrite(void* data, size_t size, size_t count, FtpFile* ftpFile);

  CURL* curl_;
};
