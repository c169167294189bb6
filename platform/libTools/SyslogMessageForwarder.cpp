#include "SyslogMessageForwarder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Bounds one call, so a writer that never pauses cannot keep a batch growing.
const size_t MAX_BYTES_PER_CALL = 1 << 20;
// The FIFO's buffer is asked to hold this much, so that a burst the reader is not
// yet reading waits in the pipe rather than making the writer give up (the system
// logger drops what it cannot write). Above the system's limit the default stays.
const int PIPE_BYTES = 1 << 20;

}  // namespace

SyslogMessageForwarder::SyslogMessageForwarder(int, int, const char* fifoPath)
    : fifoPath_(fifoPath != nullptr ? fifoPath : ""),
      readFd_(-1),
      writeFd_(-1),
      cutting_(false),
      cutLines_(0) {}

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
  ::fcntl(readFd_, F_SETPIPE_SZ, PIPE_BYTES);
  return 0;
}

int SyslogMessageForwarder::receiveMessages(ZelTValOrderedVector<ZELMessage*>& list) {
  if (readFd_ < 0) return -1;
  size_t total = 0;
  int count = 0;
  char buffer[65536];
  while (total < MAX_BYTES_PER_CALL) {
    const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more waiting
    total += static_cast<size_t>(n);
    const char* at = buffer;
    const char* const end = buffer + n;
    while (at < end) {
      const char* const lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
      if (!cutting_) partial_.append(at, (lineEnd != nullptr ? lineEnd : end) - at);
      boundPartialLine();
      if (lineEnd == nullptr) break;
      cutting_ = false;
      count += takeLine(list);
      at = lineEnd + 1;
    }
  }
  return count;
}

int SyslogMessageForwarder::waitForMessages(int timeoutMs) {
  if (readFd_ < 0) return -1;
  pollfd fifo{readFd_, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&fifo, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return ready > 0 ? 1 : ready;
}

int SyslogMessageForwarder::takeLine(ZelTValOrderedVector<ZELMessage*>& list) {
  if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
  const bool blank = partial_.find_first_not_of(' ') == std::string::npos;
  if (!blank) list.append(ZELMessage::fromLine(partial_.c_str()));
  // A long line's buffer is given back once the line is done.
  if (partial_.capacity() > 4 * 4096)
    std::string().swap(partial_);
  else
    partial_.clear();
  return blank ? 0 : 1;
}

// What a writer declares a line by (its end) may never come: a line is held to
// MAX_LINE_BYTES, and the rest of it is dropped as it arrives.
void SyslogMessageForwarder::boundPartialLine() {
  if (cutting_ || partial_.size() <= MAX_LINE_BYTES) return;
  partial_.resize(MAX_LINE_BYTES);
  cutting_ = true;
  ++cutLines_;
}

int SyslogMessageForwarder::takeCutLines() {
  const int cut = cutLines_;
  cutLines_ = 0;
  return cut;
}
