#pragma once

#include <string>

#include "ArchiveStore.h"

// Told of every copy the server stores, so that another record of the archive (the
// archive file tables of the database) can follow it. Returns false with a reason
// when the copy could not be recorded.
class FileRecorder {
 public:
  virtual ~FileRecorder() = default;
  virtual bool recorded(const StoredFile& file, std::string& reason) = 0;
};

// The server without a database login keeps its files only in its tree.
class NoFileRecorder : public FileRecorder {
 public:
  bool recorded(const StoredFile&, std::string&) override { return true; }
};
