// Test fixture: a private stand-in archive server on a free loopback port, with its
// archive tree in a fresh temporary directory. Link the CMake target
// `kesmo_testsupport`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

class KesmoServerProcess {
 public:
  // Starts kesmoServer with --test-control, --request-log and these extra options;
  // throws std::runtime_error when it does not come up within a few seconds.
  explicit KesmoServerProcess(const std::vector<std::string>& extraOptions = {});
  ~KesmoServerProcess();  // stops the server and removes its directory
  KesmoServerProcess(const KesmoServerProcess&) = delete;
  KesmoServerProcess& operator=(const KesmoServerProcess&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& root() const { return root_; }       // the archive tree
  const std::string& dir() const { return dir_.path(); }  // private directory holding it

  // Puts a file into the tree as disk/fileId/version/name.
  std::string addFile(const std::string& diskId, const std::string& fileId, int version,
                      const std::string& name, const std::string& content) const;
  // Refuse or delay requests for a file id from now on; clear() forgets these and the
  // bad files.
  void refuse(const std::string& fileId) const;
  // Answer archive requests for a file id with the bad-file code from now on.
  void markBad(const std::string& fileId) const;
  void delay(const std::string& fileId, double seconds) const;
  void clear() const;
  // The request log: one line per request, "cmd=N client=ID name=value ...".
  std::vector<std::string> requests() const;

  void stop();
  // A port on which nothing listens (for "server down").
  static int unusedPort();
  static std::string serverBinary();

 private:
  void control(const std::string& query) const;

  testsupport::TempDir dir_{"kesmotest"};
  std::string root_;
  std::unique_ptr<testsupport::ChildProcess> server_;
  int port_ = 0;
};
