// What the FTP tests share: libcurl initialised once per test process, a skip when the
// FTP fixture cannot run here, a private $HOME holding the fixture's .netrc, and this
// host's node name.
#pragma once

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <memory>
#include <string>

#include "FtpServer.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace corvanetest {

inline std::string nodeName() {
  struct utsname names;
  ::uname(&names);
  return names.nodename;
}

class FtpSuite : public ::testing::Test {
 protected:
  void SetUp() override { start(testsupport::FtpServer::Options()); }
  void start(const testsupport::FtpServer::Options& options) {
    std::string why;
    if (!testsupport::FtpServer::available(why)) GTEST_SKIP() << why;
    server_ = std::make_unique<testsupport::FtpServer>(options);
    testsupport::FtpServer::writeNetrc(home_.path());
  }
  std::string other(const std::string& path) const {
    return server_->root(testsupport::FtpServer::OTHER_HOST) + path;
  }
  std::string third(const std::string& path) const {
    return server_->root(testsupport::FtpServer::THIRD_HOST) + path;
  }

  testsupport::TempDir home_{"ftp-home"};
  testsupport::ScopedEnv homeEnv_{"HOME", home_.path()};
  testsupport::TempDir local_{"ftp-local"};
  std::unique_ptr<testsupport::FtpServer> server_;
};

}  // namespace corvanetest
