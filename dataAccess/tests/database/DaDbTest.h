// Shared pieces of the database-half tests: one stand-in server per suite, a capture
// of this thread's log lines, the statements the server received, and a private
// $HOME with a credentials file.
#pragma once

#include <ace/Log_Msg.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DbServer.h"
#include "ThreadLogCapture.h"
#include "SybaseConnection.h"
#include "TempDir.h"

namespace datest {

using ::LogCapture;

// A private $HOME for the life of the object; credentials lines get the password
// enciphered with the build's key.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string dbrcPath() const { return dir_.file(".dbrc"); }
  // Writes .dbrc (mode 0600 unless told otherwise).
  void writeDbrc(const std::string& text, unsigned mode = 0600) const;
  static std::string encipher(const std::string& password);

 private:
  testsupport::TempDir dir_{"da-home"};
  std::optional<std::string> oldHome_;
};

class DbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startServer(testsupport::DbServer::Options()); }
  static void TearDownTestSuite() { server_.reset(); }
  static void startServer(const testsupport::DbServer::Options& options) {
    server_ = std::make_unique<testsupport::DbServer>(options);
  }
  void TearDown() override {
    SybaseConnection::setMessageListener(nullptr);
    SybaseConnection::setErrorHandler(nullptr);
  }

  static testsupport::DbServer& db() { return *server_; }

  // Batches received so far, as a mark for batchesSince.
  static size_t journalMark() { return db().journal().size(); }
  // The batches the server received after `mark` from the system's logins (the
  // fixture's own queries left out).
  static std::vector<std::string> batchesSince(size_t mark);
  // The connections the server sees from the system's connection library.
  static int serverSessions();
  static std::string scalar(const std::string& sql);
  // Polls `done` every 50 ms for up to `seconds`.
  static bool waitFor(const std::function<bool()>& done, double seconds);

 private:
  static inline std::unique_ptr<testsupport::DbServer> server_;
};

}  // namespace datest
