/*
 * Decides whether two file rows are equal by comparing all their fields.
 */
#include "KestFile.h"

namespace {
// timeval is a C struct without an operator==, so both parts are compared; times one microsecond
// apart are different.
bool sameTime(const timeval& a, const timeval& b) {
  return a.tv_sec == b.tv_sec && a.tv_usec == b.tv_usec;
}
}  // namespace

// A field added to the class has to be added here too, or rows that differ only in it would
// compare equal.
bool KestFile::operator==(const KestFile& other) const {
  return fileId_ == other.fileId_ && fileName_ == other.fileName_ &&
         fileVersion_ == other.fileVersion_ && diskId_ == other.diskId_ &&
         format_ == other.format_ && fileSize_ == other.fileSize_ &&
         uncompressedFileSize_ == other.uncompressedFileSize_ &&
         compression_ == other.compression_ && sameTime(ingestionDate_, other.ingestionDate_) &&
         ignore_ == other.ignore_ && checksum_ == other.checksum_ &&
         checksumPlugin_ == other.checksumPlugin_ && fileStatus_ == other.fileStatus_ &&
         sameTime(creationDate_, other.creationDate_);
}
