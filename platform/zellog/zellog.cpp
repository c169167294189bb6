/*
 * Formats each message into one line and writes it to standard output, to a Unix datagram socket,
 * or to both, as the flags select. Both message calls end in emit, which builds the text first,
 * then holds the settings lock while it composes the line and writes it. The setters and the
 * default-priority reader take the same non-recursive lock, so nothing called under it may go back
 * through them. The flags start at 0, so no line leaves before zellogInitialize sets them.
 */
#include "zellog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

// Constants at namespace scope are internal to a C++ file by default; the extern declarations in
// the header give these two external linkage. The values are separate bits, so 1 | 2 = 3 selects
// both outputs.
const int ZELLOG_STDOUT = 1;
const int ZELLOG_LOGMESSAGES = 2;

namespace {

constexpr int FACILITY_USER = 8;
// Indexed by priority number, so the order must follow the enum in the header.
const char* const PRIORITY_NAMES[] = {"Emergency", "Alert",  "Critical", "Error",
                                      "Warning",   "Notice", "Info",     "Debug"};

// The library's settings: process-wide, under one lock.
struct Settings {
  std::mutex lock;
  int flags = 0;
  int lowest = ZELLOG_DEBUG;
  // Warning, so that a message sent without a priority reaches the log table (the
  // daemon files no Notice, Info or Debug rows).
  int priority = ZELLOG_WARNING;
  std::string host, component, label;
  // The datagram socket of the process (-1 until the first message) and the identity
  // of the file it was, so that a descriptor closed and reused by someone else is
  // never written to.
  int socket = -1;
  dev_t socketDev = 0;
  ino_t socketIno = 0;
};

Settings& settings() {
  static Settings s;
  return s;
}

std::string field(const std::string& value, size_t max) {
  if (value.empty()) return "-";
  return value.substr(0, max);
}

std::string formatText(const char* format, va_list args) {
  // Room for 160 characters and the terminator; vsnprintf cuts a longer text and still terminates
  // it.
  char text[ZELLOG_MAX_TEXT + 1];
  int n = std::vsnprintf(text, sizeof text, format ? format : "", args);
  if (n < 0) return std::string();
  return std::string(text);
}

std::string messageLine(int priority, const std::string& text, const Settings& s) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm fields;
  gmtime_r(&tv.tv_sec, &fields);
  char date[32];
  std::strftime(date, sizeof date, "%d/%m/%Y %H:%M:%S", &fields);
  char hostName[256] = "";
  std::string host = s.host;
  // An unset host falls back to the machine's name, so "-" appears there only when that is missing
  // too. The last byte of the buffer stays zero as a terminator.
  if (host.empty() && gethostname(hostName, sizeof hostName - 1) == 0) host = hostName;
  return std::string(date) + " [" + zellogPriorityToString(priority) + "] " +
         field(host, ZELLOG_MAX_HOST) + " " + field(s.component, ZELLOG_MAX_COMPONENT) + " " +
         field(s.label, ZELLOG_MAX_LABEL) + " " + text;
}

// One socket for every message instead of one each: unbound and unconnected, the
// logger's path is named at each send (it may change), and a forked child shares it.
int logSocket(Settings& s) {
  struct stat st;
  if (s.socket >= 0 &&
      (::fstat(s.socket, &st) != 0 || st.st_dev != s.socketDev || st.st_ino != s.socketIno))
    s.socket = -1;  // no longer ours: left to its owner
  if (s.socket >= 0) return s.socket;
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Without its device and inode the socket could not be recognised on the next call, so it is not
  // kept.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  s.socket = fd;
  s.socketDev = st.st_dev;
  s.socketIno = st.st_ino;
  return fd;
}

void sendDatagram(Settings& s, int priority, const std::string& line) {
  const char* path = std::getenv("ZELLOG_SYSLOG_SOCKET");
  if (path == nullptr || *path == '\0') path = "/dev/log";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that does not fit drops the message, and emit still returns 0.
  if (std::strlen(path) >= sizeof address.sun_path) return;
  std::strcpy(address.sun_path, path);
  const int fd = logSocket(s);
  if (fd < 0) return;
  // An Error message gives 8 + 3 = 11, so its datagram starts with "<11>". MSG_DONTWAIT below
  // keeps a full receiver from blocking the caller, and with it the threads waiting for the lock.
  const std::string datagram = "<" + std::to_string(FACILITY_USER + priority) + ">" + line;
  ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
           reinterpret_cast<sockaddr*>(&address), sizeof address);
}

int emit(int priority, const char* format, va_list args) {
  const std::string text = formatText(format, args);
  Settings& s = settings();
  std::lock_guard<std::mutex> guard(s.lock);
  const std::string line = messageLine(priority, text, s);
  if (s.flags & ZELLOG_STDOUT) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  }
  // Lower numbers are more urgent: with lowest at 4, Error (3) is sent and Notice (5) is not.
  // Standard output ignores this limit.
  if ((s.flags & ZELLOG_LOGMESSAGES) && priority <= s.lowest) sendDatagram(s, priority, line);
  return 0;
}

}  // namespace

int zellogInitialize(int flags, void* /*reserved*/) {
  std::lock_guard<std::mutex> guard(settings().lock);
  settings().flags = flags;
  return 0;
}

int zellogSetLowestLoggedPriority(int priority) {
  std::lock_guard<std::mutex> guard(settings().lock);
  settings().lowest = priority;
  return 0;
}

int zellogGetDefaultPriority(void) {
  std::lock_guard<std::mutex> guard(settings().lock);
  return settings().priority;
}

int zellogSetDefaultPriority(int priority) {
  std::lock_guard<std::mutex> guard(settings().lock);
  settings().priority = priority;
  return 0;
}

// A null or empty host brings back the fallback to the machine's name.
int zellogSetDefaultHost(const char* host) {
  std::lock_guard<std::mutex> guard(settings().lock);
  settings().host = host ? host : "";
  return 0;
}

int zellogSetDefaultComponent(const char* component) {
  std::lock_guard<std::mutex> guard(settings().lock);
  settings().component = component ? component : "";
  return 0;
}

int zellogSetDefaultLabel(const char* label) {
  std::lock_guard<std::mutex> guard(settings().lock);
  settings().label = label ? label : "";
  return 0;
}

int zellogStringToPriority(const char* name, int* priority) {
  if (name == nullptr || priority == nullptr) return -1;
  for (int i = 0; i <= ZELLOG_DEBUG; ++i) {
    if (strcasecmp(name, PRIORITY_NAMES[i]) == 0) {
      *priority = i;
      return 0;
    }
  }
  return -1;
}

const char* zellogPriorityToString(int priority) {
  return priority >= 0 && priority <= ZELLOG_DEBUG ? PRIORITY_NAMES[priority] : "Unknown";
}

int zellogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Takes and releases the lock before emit takes it again; a default changed in between does not
  // affect this message.
  int priority = zellogGetDefaultPriority();
  int rc = emit(priority, format, args);
  va_end(args);
  return rc;
}

int zellogErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = emit(ZELLOG_ERROR, format, args);
  va_end(args);
  return rc;
}

const char* zellogGetVersionString(void) { return "ZELMessage v1"; }
