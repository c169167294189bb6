// Test fixture: real FTP servers (Debian's pyftpdlib) on 127.0.0.2:21 ("another
// host") and 127.0.0.3:21 ("a third host"), each serving its own private directory to
// one login. A host in "host:path" texts carries no port, so port 21 it is: the
// fixture needs root, and available() says why it cannot run otherwise. The fixed
// addresses are shared by every test process of the machine, so each fixture holds
// an exclusive lock for its life. Link the CMake target `corvane_ftp_fixture`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace testsupport {

class FtpServer {
 public:
  static constexpr const char* OTHER_HOST = "127.0.0.2";
  static constexpr const char* THIRD_HOST = "127.0.0.3";
  static constexpr const char* USER = "corvane";
  static constexpr const char* PASSWORD = "ftp-test-pw";

  struct Options {
    // Bytes per second of a download; 0 for none.
    long sendLimit = 0;
  };

  // False, with the reason, when the servers cannot run here (not root).
  static bool available(std::string& why);

  // Waits for the machine-wide lock, starts the servers and waits until they listen.
  // Throws std::runtime_error when they do not come up.
  explicit FtpServer(Options options);
  FtpServer() : FtpServer(Options()) {}
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // The directory a host serves as "/".
  std::string root(const std::string& host) const;
  // Writes $homeDir/.netrc with the logins of both hosts, with the given mode.
  static void writeNetrc(const std::string& homeDir, unsigned mode = 0600);
  // Stops the servers at once, as a dying host would.
  void kill();

 private:
  int lock_ = -1;
  TempDir dir_{"ftp-fixture"};
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace testsupport
