/*
 * Opens or shares the connection of a repository object and routes database messages to it. The
 * two connecting constructors register the object as current_, log in and let connected() store
 * the outcome; the sharing constructor does neither, so it leaves current_ and the installed
 * handler as they were.
 */
#include "ArcDbGen.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "ArcDbConnect.h"

// An older object does not get this back when the newer one is destroyed; messages then reach no
// object.
ArcDbGen* ArcDbGen::current_ = nullptr;

ArcDbGen::ArcDbGen(ZelCString dbAlias)
    : dbAlias_(dbAlias), debugSql_(std::getenv("DEBUG_SQL") ? 1 : 0) {
  current_ = this;
  ZelCString text;
  // text is passed by reference, so connected() sees what connect() wrote into it.
  connected(ArcDbConnect::connect(dbAlias, myDbase_, text), text);
}

ArcDbGen::ArcDbGen(ZelCString dbUser, ZelCString dbPasswd, ZelCString dbServer, ZelCString dbName)
    : debugSql_(std::getenv("DEBUG_SQL") ? 1 : 0) {
  current_ = this;
  ZelCString text;
  connected(ArcDbConnect::connect(dbUser, dbPasswd, dbServer, dbName, myDbase_, text), text);
}

ArcDbGen::ArcDbGen(SybaseConnection& database)
    : myDbase_(database), debugSql_(std::getenv("DEBUG_SQL") ? 1 : 0) {}

ArcDbGen::~ArcDbGen() {
  // A later message must not reach an object that is gone.
  if (current_ == this) current_ = nullptr;
}

void ArcDbGen::connected(int rc, const ZelCString& text) {
  if (rc != 0) {
    setErrorMsg("%s", text.data());
  } else {
    setErrorMsg("Connected to server %s and database %s as user %s",
                ArcDbConnect::dbServer().data(), ArcDbConnect::dbName().data(),
                ArcDbConnect::dbUser().data());
  }
  // Must follow the login, because ArcDbConnect installs its own handler while it tries the
  // entries.
  SybaseConnection::setErrorHandler(&ArcDbGen::errorHandler);
}

void ArcDbGen::initError() {
  errorMsg_ = "";
  dbErrorFlag_ = 0;
}

void ArcDbGen::setErrorMsg(const char* format, ...) {
  // The login line stored by connected() counts as a first message too, so an operation calls
  // initError() before it can record its own error.
  if (!errorMsg_.isNull()) return;
  char text[1025];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  errorMsg_ = text;
}

void ArcDbGen::errorHandler(const SybaseStatus& status) {
  if (std::getenv("DEBUG_SQL")) {
    std::printf("%s: %d %s Severity %d\n", status.srvname.c_str(), status.errorCode(),
                status.errorMessage(), status.severity());
  }
  if (status.severity() == 0 || !current_) return;
  current_->setErrorMsg("%s: %d %s Severity %d", status.srvname.c_str(), status.errorCode(),
                        status.errorMessage(), status.severity());
  current_->dbErrorFlag_ = 1;
}
