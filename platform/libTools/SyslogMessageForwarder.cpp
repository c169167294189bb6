#include "SyslogMessageForwarder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Bounds one call, so a writer that never pauses cannot keep a batch growing.
const size_t MAX_BYTES_PER_CALL = 1 << 20;

}  // namespace

SyslogMessageForwarder::SyslogMessageForwarder(int, int, const char* fifoPath)
    : fifoPath_(fifoPath != nullptr ? fifoPath : ""), readFd_(-1), writeFd_(-1) {}

SyslogMessageForwarder::~SyslogMessageForwarder() { closeAll(); }

void SyslogMessageForwarder::closeAll() {
  if (readFd_ >= 0) ::close(readFd_);
  if (writeFd_ >= 0) ::close(writeFd_);
  readFd_ = writeFd_ = -1;
}

int SyslogMessageForwarder::openForReceiving() {
  closeAll();
  readFd_ = ::open(fifoPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (readFd_ < 0 || ::fstat(readFd_, &info) != 0 || !S_ISFIFO(info.st_mode)) {
    closeAll();
    return -1;
  }
  writeFd_ = ::open(fifoPath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writeFd_ < 0) {
    closeAll();
    return -1;
  }
  return 0;
}

int SyslogMessageForwarder::receiveMessages(ZelTValOrderedVector<ZELMessage*>& list) {
  if (readFd_ < 0) return -1;
  size_t total = 0;
  char buffer[8192];
  while (total < MAX_BYTES_PER_CALL) {
    const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more waiting
    partial_.append(buffer, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
  }
  int count = 0;
  size_t start = 0;
  for (size_t end = partial_.find('\n'); end != std::string::npos;
       end = partial_.find('\n', start)) {
    std::string line = partial_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    list.append(ZELMessage::fromLine(line.c_str()));
    ++count;
  }
  partial_.erase(0, start);
  return count;
}
