// Counts the rows of one file id and version in a table named by its owner.
#pragma once

#include <string>

class ServiceConnectionSyb;

class KestFilesSafeDAOSyb {
 public:
  static const std::string fileIdField;
  static const std::string fileVersionField;

  explicit KestFilesSafeDAOSyb(const std::string& tableName);

  // The number of rows of the file id and version, or -1.
  int find(const std::string& fileId, int fileVersion, const ServiceConnectionSyb& conn) const;

 private:
  int select(const ServiceConnectionSyb& conn, const std::string& whereClause) const;
  int executeQuery(std::string sql, const ServiceConnectionSyb& conn) const;
  static std::string allFields();

  const std::string tableName_;
};
