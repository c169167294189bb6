// Access to the archive server's file table (name from the configuration, used
// verbatim) over an acquired service connection. Its main use is the row copy that
// records a further copy of a file on another volume.
#pragma once

#include <string>
#include <vector>

#include "KestFile.h"

class ServiceConnectionSyb;
class SybaseResultSet;

class KestFileDAOSyb {
 public:
  static const std::string fileIdField;
  static const std::string fileNameField;
  static const std::string fileVersionField;
  static const std::string diskIdField;
  static const std::string formatField;
  static const std::string fileSizeField;
  static const std::string uncompressedFileSizeField;
  static const std::string compressionField;
  static const std::string ingestionDateField;
  static const std::string ignore;
  static const std::string checksum;
  static const std::string checksumPluginField;
  static const std::string fileStatusField;
  static const std::string creationDateField;

  explicit KestFileDAOSyb(const std::string& tableName);

  // Duplicates the row of (srcDiskId, fileId, fileVersion) as a row of dstDiskId
  // created now; the number of rows inserted (0 without a source row), or -1.
  int insert(const std::string& srcDiskId, const std::string& fileId, int fileVersion,
             const std::string& dstDiskId, const ServiceConnectionSyb& conn) const;
  int insert(const KestFile& file, const ServiceConnectionSyb& conn) const;
  int update(const std::string& fileId, int fileVersion, const std::string& diskId,
             unsigned char status, const ServiceConnectionSyb& conn) const;
  int update(const std::string& fileId, unsigned char status,
             const ServiceConnectionSyb& conn) const;
  int remove(const std::string& fileId, int fileVersion, const std::string& diskId,
             const ServiceConnectionSyb& conn) const;

  // Append the rows in order of ingestion date; the size of out afterwards, or -1.
  int find(const std::string& fileId, int fileVersion, const std::string& diskId,
           std::vector<KestFile>& out, const ServiceConnectionSyb& conn) const;
  int find(unsigned char status, std::vector<KestFile>& out,
           const ServiceConnectionSyb& conn) const;
  int find(const std::string& fileId, std::vector<KestFile>& out,
           const ServiceConnectionSyb& conn) const;
  int loadAll(std::vector<KestFile>& out, const ServiceConnectionSyb& conn) const;

  const std::string& tableName() const { return tableName_; }

 private:
  int executeQuery(std::string sql, const ServiceConnectionSyb& conn) const;
  int select(const ServiceConnectionSyb& conn, std::vector<KestFile>& out,
             const std::string& whereClause) const;
  static std::string allFields();
  static int convertResultSetToKestFile(SybaseResultSet& rs, KestFile& file);

  std::string tableName_;
};
