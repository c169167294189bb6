// Opens a database connection for a credentials alias of the user's ~/.dbrc, or for
// explicit credentials, and says why when it cannot.
#pragma once
#include <list>

#include "SybaseConnection.h"
#include "ZelCString.h"

class ArcDbConnect {
 public:
  // One candidate login of the credentials file (password deciphered).
  struct ConnectKeys {
    ZelCString server;
    ZelCString name;
    ZelCString user;
    ZelCString passwd;
  };

  // 0 when Dbase is connected; -1 with errorMsg set otherwise.
  static int connect(ZelCString dbAlias, SybaseConnection& Dbase, ZelCString& errorMsg);
  static int connect(ZelCString dbUser, ZelCString dbPasswd, ZelCString dbServer, ZelCString dbName,
                     SybaseConnection& Dbase, ZelCString& errorMsg);

  // The candidates for an alias, $DSQUERY's server first; 0, or -1 with errorMsg set.
  static int readConnectKeys(const ZelCString& dbAlias, std::list<ConnectKeys>& keys,
                             ZelCString& errorMsg);

  // The entry with which the last connection succeeded.
  static const ZelCString& dbServer() { return dbServer_; }
  static const ZelCString& dbName() { return dbName_; }
  static const ZelCString& dbUser() { return dbUser_; }
  static const ZelCString& dbPasswd() { return dbPasswd_; }

 private:
  static void errorHandler(const SybaseStatus& status);
  static int tryKeys(const std::list<ConnectKeys>& keys, SybaseConnection& Dbase,
                     ZelCString& errorMsg);

  // Process-wide, unlocked: the last connection's entry and the last error text.
  static ZelCString dbServer_;
  static ZelCString dbName_;
  static ZelCString dbUser_;
  static ZelCString dbPasswd_;
  static ZelCString errorText_;
};
