/*
 * Wraps a C stream and remembers the last kind of access in lastAccess. Read and Write consult it
 * and call switchDirection when the previous access went the other way or the state is UNDEF. A
 * failed operation on an open file leaves UNDEF, so the next read or write repositions first.
 * Without an open file, operations report failure.
 */
#include "ZelFile.h"

#include <cstring>
#include <unistd.h>

ZelFile::ZelFile(const char* filename, const char* mode)
    : file(nullptr), validFile(false), lastAccess(UNDEF) {
  if (filename == nullptr) return;
  if (mode == nullptr) {
    file = std::fopen(filename, "rb+");
    // "wb+" would empty an existing file, so it is tried only after "rb+" has failed.
    if (file == nullptr) file = std::fopen(filename, "wb+");
  } else {
    file = std::fopen(filename, mode);
  }
  validFile = file != nullptr;
  lastAccess = validFile ? NONE : UNDEF;
}

ZelFile::~ZelFile() {
  if (validFile) {
    std::fflush(file);
    std::fclose(file);
  }
}

// The C library wants a flush between output and input, and a positioning call
// between input and output; seeking by zero serves both, after the flush that pushes
// out what was written.
bool ZelFile::switchDirection() {
  return std::fflush(file) == 0 && std::fseek(file, 0, SEEK_CUR) == 0;
}

ZelBoolean ZelFile::Read(char& character) {
  if (!validFile) return false;
  if ((lastAccess == WRITE || lastAccess == UNDEF) && !switchDirection()) {
    lastAccess = UNDEF;
    return false;
  }
  int c = std::fgetc(file);
  if (c == EOF) {
    // The end of the file also leaves UNDEF. The seek in the next call clears the end mark, so
    // text appended later can still be read.
    lastAccess = UNDEF;
    return false;
  }
  character = static_cast<char>(c);
  lastAccess = READ;
  return true;
}

ZelBoolean ZelFile::Write(const char* string) {
  if (!validFile || string == nullptr) {
    lastAccess = UNDEF;
    return false;
  }
  if ((lastAccess == READ || lastAccess == UNDEF) && !switchDirection()) {
    lastAccess = UNDEF;
    return false;
  }
  size_t length = std::strlen(string);
  if (std::fwrite(string, 1, length, file) != length) {
    lastAccess = UNDEF;
    return false;
  }
  lastAccess = WRITE;
  return true;
}

ZelBoolean ZelFile::SeekTo(Zeloffset offset) {
  bool ok = validFile && std::fseek(file, offset, SEEK_SET) == 0;
  // A successful seek allows either direction next, so NONE spares the extra switch.
  lastAccess = ok ? NONE : UNDEF;
  return ok;
}

ZelBoolean ZelFile::SeekToEnd() {
  bool ok = validFile && std::fseek(file, 0, SEEK_END) == 0;
  lastAccess = ok ? NONE : UNDEF;
  return ok;
}

ZelBoolean ZelFile::Flush() {
  bool ok = validFile && std::fflush(file) == 0;
  lastAccess = ok ? NONE : UNDEF;
  return ok;
}

Zeloffset ZelFile::CurOffset() { return validFile ? std::ftell(file) : -1; }

ZelBoolean ZelFile::Exists(const char* filename, int mode) {
  return filename != nullptr && ::access(filename, mode) == 0;
}
