// One registered client of the data handling server: its address, what it subscribed
// to and its where-clause over frame headers. The server saves the records as one
// line each, fields separated by blanks, so no field may hold white space.
#pragma once

#include <iosfwd>

#include "Mem.h"
#include "ZelCString.h"

class QuzClient {
 public:
  QuzClient(const char* name, const char* host, const char* user, const char* dir, int clientType,
            int priority, int fileType, int compressOption, const char* where, int backlog,
            const char* backsince, const char* backto);

  int status() const { return status_; }
  void status(int s) { status_ = s; }
  int priority() const { return priority_; }
  void priority(int p) { priority_ = p; }
  int fileType() const { return fileType_; }
  void fileType(int t) { fileType_ = t; }
  int clientType() const { return clientType_; }
  void clientType(int t) { clientType_ = t; }
  int compressOption() const { return compressOption_; }
  void compressOption(int c) { compressOption_ = c; }
  const ZelCString& name() const { return name_; }
  const ZelCString& host() const { return host_; }
  const ZelCString& user() const { return user_; }
  const ZelCString& dir() const { return dir_; }
  const ZelCString& where() const { return where_; }
  int backlog() const { return backlog_; }
  const ZelCString& backsince() const { return backsince_; }
  const ZelCString& backto() const { return backto_; }

  const char* typeString() const;
  // 1 when the frame header satisfies the where-clause, 0 when not, -1 on error.
  int checkKeywords(const Mem& header) const;

  bool operator<(const QuzClient& other) const;
  bool operator>(const QuzClient& other) const;
  // Status, host, user and directory are not compared.
  bool operator==(const QuzClient& other) const;

  friend std::ostream& operator<<(std::ostream& out, const QuzClient& client);
  friend std::istream& operator>>(std::istream& in, QuzClient& client);
  // A new record read from in (the caller's), or null when nothing could be read.
  friend std::istream& operator>>(std::istream& in, QuzClient*& client);

 private:
  // A record about to be read: status 1, priority 0.
  QuzClient();

  int status_;
  int priority_;
  int fileType_;
  int clientType_;
  int compressOption_;
  ZelCString host_;
  ZelCString name_;
  ZelCString user_;
  ZelCString dir_;
  ZelCString where_;
  int backlog_;
  ZelCString backsince_;
  ZelCString backto_;
};
