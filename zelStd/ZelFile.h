// A standard I/O stream of a file opened for update. Reads and writes may follow each
// other freely: the wrapper repositions the stream when the direction changes, as an
// update stream requires.
#pragma once

#include <cstdio>

#include "ZelStdTypes.h"

class ZelFile {
 public:
  enum Access { NONE = 0, READ = 1, WRITE = 2, UNDEF = 3 };

  // A null mode opens an existing file for reading and writing ("rb+") and otherwise
  // creates it ("wb+"); any other mode is passed to fopen.
  ZelFile(const char* filename, const char* mode);
  ~ZelFile();
  ZelFile(const ZelFile&) = delete;
  ZelFile& operator=(const ZelFile&) = delete;

  ZelBoolean Read(char& character);
  // Writes the text without its terminating zero.
  ZelBoolean Write(const char* string);
  ZelBoolean SeekTo(Zeloffset offset);
  ZelBoolean SeekToEnd();
  ZelBoolean Flush();
  Zeloffset CurOffset();
  FILE* GetStream() { return file; }
  ZelBoolean isValid() const { return validFile; }
  Access LastAccess() const { return lastAccess; }

  // True when access(filename, mode) succeeds (F_OK, R_OK, W_OK, X_OK).
  static ZelBoolean Exists(const char* filename, int mode);

 private:
  // Makes the stream ready for the other direction; false when that fails.
  bool switchDirection();

  FILE* file;
  bool validFile;
  Access lastAccess;
};
