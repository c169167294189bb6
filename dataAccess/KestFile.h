// One row of the archive server's file table: one stored copy of an archived file.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

// Holds one row as plain values, with a getter and a setter of the same name for each column. The
// setters store what they are given without checking it, so ranges and formats are up to the
// caller. KestFileDAOSyb fills an object from a result row, and reads one through the getters when
// it inserts a row.
class KestFile {
 public:
  KestFile() = default;

  // Like the other getters that return a reference, this one refers into the object: it must not
  // be used after the object is gone, and it shows later changes.
  const std::string& fileId() const { return fileId_; }
  void fileId(const std::string& v) { fileId_ = v; }
  const std::string& fileName() const { return fileName_; }
  void fileName(const std::string& v) { fileName_ = v; }
  int fileVersion() const { return fileVersion_; }
  void fileVersion(int v) { fileVersion_ = v; }
  const std::string& diskId() const { return diskId_; }
  void diskId(const std::string& v) { diskId_ = v; }
  const std::string& format() const { return format_; }
  void format(const std::string& v) { format_ = v; }
  // Bytes. 64 bits wide: archive files grow beyond 2 GiB.
  int64_t fileSize() const { return fileSize_; }
  void fileSize(int64_t v) { fileSize_ = v; }
  int64_t uncompressedFileSize() const { return uncompressedFileSize_; }
  void uncompressedFileSize(int64_t v) { uncompressedFileSize_ = v; }
  const std::string& compression() const { return compression_; }
  void compression(const std::string& v) { compression_ = v; }
  const timeval& ingestionDate() const { return ingestionDate_; }
  void ingestionDate(const timeval& v) { ingestionDate_ = v; }
  int ignore() const { return ignore_; }
  void ignore(int v) { ignore_ = v; }
  const std::string& checksum() const { return checksum_; }
  void checksum(const std::string& v) { checksum_ = v; }
  const std::string& checksumPlugin() const { return checksumPlugin_; }
  void checksumPlugin(const std::string& v) { checksumPlugin_ = v; }
  // The first character of the server's status flags.
  unsigned char fileStatus() const { return fileStatus_; }
  // Rows read by KestFileDAOSyb carry 0 for an empty status text and a blank for a NULL column.
  void fileStatus(unsigned char v) { fileStatus_ = v; }
  const timeval& creationDate() const { return creationDate_; }
  void creationDate(const timeval& v) { creationDate_ = v; }

  bool operator==(const KestFile& other) const;
  // Defined through ==, so the two operators cannot disagree.
  bool operator!=(const KestFile& other) const { return !(*this == other); }

 private:
  std::string fileId_;
  std::string fileName_;
  // The numbers and times need their initializers: without them a default-made object would hold
  // indeterminate values, and comparing two such objects would be undefined. The strings start
  // empty by themselves.
  int fileVersion_ = 0;
  std::string diskId_;
  std::string format_;
  int64_t fileSize_ = 0;
  int64_t uncompressedFileSize_ = 0;
  std::string compression_;
  timeval ingestionDate_{0, 0};
  int ignore_ = 0;
  std::string checksum_;
  std::string checksumPlugin_;
  unsigned char fileStatus_ = 0;
  timeval creationDate_{0, 0};
};
