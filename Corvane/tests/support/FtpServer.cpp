/*
 * Runs the Python FTP script as a child process and ties its life to a machine-wide file lock. The
 * constructor takes the lock, starts the script with one directory per host and watches its log
 * file for "ready". The destructor goes the other way: first the child, then the lock, so the next
 * fixture finds the ports free.
 */
#include "FtpServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "Files.h"
#include "WaitFor.h"

namespace testsupport {

namespace {
// One lock for the machine: the addresses and the port are fixed.
const char* const LOCK_PATH = "/tmp/corvane-ftp-fixture.lock";
}  // namespace

bool FtpServer::available(std::string& why) {
  if (::geteuid() != 0) {
    why = "the FTP tests need root: their servers listen on port 21 of 127.0.0.2 and 127.0.0.3";
    return false;
  }
  if (::access("/usr/bin/python3", X_OK) != 0) {
    why = "/usr/bin/python3 with python3-pyftpdlib is needed for the FTP tests";
    return false;
  }
  return true;
}

FtpServer::FtpServer(Options options) {
  // A flock belongs to the open file, so a child that inherited the descriptor would keep the lock
  // alive; O_CLOEXEC prevents that.
  lock_ = ::open(LOCK_PATH, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0)
    throw std::runtime_error(std::string("cannot lock ") + LOCK_PATH);
  std::vector<std::string> argv{
      "/usr/bin/python3", FTP_FIXTURE_SCRIPT, "--user", USER, "--password", PASSWORD};
  for (const char* host : {OTHER_HOST, THIRD_HOST}) {
    ::mkdir(root(host).c_str(), 0755);
    argv.push_back("--serve");
    argv.push_back(std::string(host) + "=" + root(host));
  }
  if (options.sendLimit > 0) {
    argv.push_back("--send-limit");
    argv.push_back(std::to_string(options.sendLimit));
  }
  ChildProcess::Options child;
  child.outputPath = dir_.file("server.log");
  child.keepStdinOpen = true;
  process_ = std::make_unique<ChildProcess>(argv, child);
  const std::string log = child.outputPath;
  auto output = [&log] {
    struct stat st;
    return ::stat(log.c_str(), &st) == 0 ? readFile(log) : std::string();
  };
  auto ready = [&] { return output().find("ready") != std::string::npos; };
  // The wait also ends when the child exits, so ready() is asked once more to tell success from an
  // early exit or a timeout.
  if (!waitFor([&] { return ready() || !process_->running(); }) || !ready()) {
    const std::string text = output();
    // The destructor does not run after a throwing constructor, so the child and the lock are
    // released here.
    process_.reset();
    ::close(lock_);
    throw std::runtime_error("FTP fixture did not start:\n" + text);
  }
}

FtpServer::~FtpServer() {
  process_.reset();
  if (lock_ >= 0) ::close(lock_);
}

std::string FtpServer::root(const std::string& host) const { return dir_.file(host); }

void FtpServer::writeNetrc(const std::string& homeDir, unsigned mode) {
  const std::string path = homeDir + "/.netrc";
  std::string text;
  for (const char* host : {OTHER_HOST, THIRD_HOST})
    text += std::string("machine ") + host + " login " + USER + " password " + PASSWORD + "\n";
  writeFileAtomically(path, text, 0600);
  ::chmod(path.c_str(), mode);
}

void FtpServer::kill() {
  if (process_) process_->stop(0);
}

}  // namespace testsupport
