// Base of the archive repository classes: owns (or shares) one database connection and
// collects the first error text and an error flag raised while an operation runs.
#pragma once
#include "SybaseConnection.h"
#include "ZelCString.h"

class ArcDbGen {
 public:
  // Does not close the connection: whoever opened it closes it once.
  virtual ~ArcDbGen();
  ArcDbGen(const ArcDbGen&) = delete;
  ArcDbGen& operator=(const ArcDbGen&) = delete;

  // Keeps only the first message since the last initError(); at most 1024 characters.
  void setErrorMsg(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void setErrorFlag(int code) { dbErrorFlag_ = code; }
  int getErrorFlag() const { return dbErrorFlag_; }
  const ZelCString& getErrorMsg() const { return errorMsg_; }
  bool isValid() const { return myDbase_.isConnected(); }

  SybaseConnection& getConnection() { return myDbase_; }
  const ZelCString& getAlias() const { return dbAlias_; }
  ZelCString getServer() const { return myDbase_.getDb(); }
  ZelCString getUser() const { return myDbase_.getUsername(); }

 protected:
  explicit ArcDbGen(ZelCString dbAlias);
  ArcDbGen(ZelCString dbUser, ZelCString dbPasswd, ZelCString dbServer, ZelCString dbName);
  explicit ArcDbGen(SybaseConnection& database);

  void initError();

  SybaseConnection myDbase_;
  ZelCString dbAlias_;
  ZelCString errorMsg_;
  int dbErrorFlag_ = 0;
  int debugSql_ = 0;

 private:
  void connected(int rc, const ZelCString& text);
  static void errorHandler(const SybaseStatus& status);

  // Process-wide, unlocked: database messages go to the object built last from an
  // alias or credentials, whichever object ran the statement.
  static ArcDbGen* current_;
};
