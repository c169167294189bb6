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
#include "SybaseConnection.h"
#include "TempDir.h"

namespace datest {

// The calling thread's ACE log lines, every priority, for the life of the object.
class LogCapture {
 public:
  LogCapture() : log_(ACE_Log_Msg::instance()) {
    oldStream_ = log_->msg_ostream();
    oldFlags_ = log_->flags();
    oldMask_ = log_->priority_mask(ACE_Log_Msg::PROCESS);
    log_->msg_ostream(&stream_);
    log_->clr_flags(ALL_FLAGS);
    log_->set_flags(ACE_Log_Msg::OSTREAM);
    log_->priority_mask(~0UL, ACE_Log_Msg::PROCESS);
  }
  ~LogCapture() {
    log_->msg_ostream(oldStream_);
    log_->clr_flags(ALL_FLAGS);
    log_->set_flags(oldFlags_);
    log_->priority_mask(oldMask_, ACE_Log_Msg::PROCESS);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return stream_.str(); }
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }
  void clear() { stream_.str(std::string()); }

 private:
  static const unsigned long ALL_FLAGS =
      ACE_Log_Msg::STDERR | ACE_Log_Msg::LOGGER | ACE_Log_Msg::OSTREAM | ACE_Log_Msg::VERBOSE |
      ACE_Log_Msg::VERBOSE_LITE | ACE_Log_Msg::SILENT | ACE_Log_Msg::SYSLOG |
      ACE_Log_Msg::CUSTOM | ACE_Log_Msg::MSG_CALLBACK;
  ACE_Log_Msg* log_;
  std::ostringstream stream_;
  ACE_OSTREAM_TYPE* oldStream_;
  unsigned long oldFlags_;
  unsigned long oldMask_;
};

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
