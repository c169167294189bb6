/*
 * Builds the recorder for stored files: a KestDbRecorder that is already logged in when a database
 * server is configured, else a NoFileRecorder. Null means failure, with the reason in error, which
 * is why running without a database still returns an object.
 */
#include "recorderFactory.h"

#include <cstdlib>
#include <fstream>

#include "KestDbRecorder.h"

namespace {

// The password never comes from the command line, where every user could read it.
bool readPassword(const ServerOptions& options, std::string& password, std::string& error) {
  // A configured file must yield a line; there is no fallback to the environment.
  if (!options.dbPasswordFile.empty()) {
    std::ifstream in(options.dbPasswordFile);
    if (!in || !std::getline(in, password)) {
      error = "cannot read the password file " + options.dbPasswordFile;
      return false;
    }
    return true;
  }
  const char* fromEnvironment = std::getenv("KESMO_DB_PASSWORD");
  password = fromEnvironment != nullptr ? fromEnvironment : "";
  return true;
}

}  // namespace

std::unique_ptr<FileRecorder> makeRecorder(const ServerOptions& options, const ArchiveStore& store,
                                           std::string& error) {
  if (options.dbServer.empty()) return std::make_unique<NoFileRecorder>();
  std::string password;
  if (!readPassword(options, password, error)) return nullptr;
  auto recorder = std::make_unique<KestDbRecorder>(options.hostId, options.domain);
  if (!recorder->connect(options.dbServer, options.dbUser, password, error)) return nullptr;
  if (options.dbSync) {
    for (const StoredFile& file : store.all()) {
      // The first file that cannot be recorded ends the start-up.
      if (!recorder->recorded(file, error)) return nullptr;
    }
  }
  return recorder;
}
