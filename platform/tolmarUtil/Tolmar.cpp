/*
 * Provides a pause, a text splitter and a disk space query as independent functions over POSIX
 * calls, with no state shared between them.
 */
#include "Tolmar.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>

namespace Tolmar {

// The negated comparison also catches NaN, for which every ordering test is false.
void sleep(float seconds) {
  // nanosleep rather than usleep: the agents pause for up to 150000000 s.
  if (!(seconds > 0)) return;
  const double whole = std::floor(static_cast<double>(seconds));
  timespec request{};
  // Converting a double beyond the range of time_t is undefined, so huge pauses are capped at half
  // its maximum.
  if (whole >= static_cast<double>(std::numeric_limits<time_t>::max() / 2)) {
    request.tv_sec = std::numeric_limits<time_t>::max() / 2;
  } else {
    request.tv_sec = static_cast<time_t>(whole);
    request.tv_nsec = static_cast<long>((static_cast<double>(seconds) - whole) * 1e9);
    // nanosleep rejects a nanosecond field of 1000000000 or more. A pause of 2.5 becomes 2 s and
    // 500000000 ns.
    if (request.tv_nsec > 999999999L) request.tv_nsec = 999999999L;
  }
  timespec remaining{};
  while (::nanosleep(&request, &remaining) == -1 && errno == EINTR) request = remaining;
}

int split(const std::string& text, std::string separator, std::vector<std::string>& out) {
  int pieces = 0;
  if (separator.empty()) {
    if (text.empty()) return 0;
    out.push_back(text);
    return 1;
  }
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type found = text.find(separator, start);
    const std::string::size_type end = (found == std::string::npos) ? text.size() : found;
    // For "##3" split at "##" the first match gives start 0 and end 0, so nothing is stored; start
    // then moves to 2 and "3" follows.
    if (end > start) {
      out.push_back(text.substr(start, end - start));
      ++pieces;
    }
    if (found == std::string::npos) break;
    start = found + separator.size();
  }
  return pieces;
}

int getFilesystemInfo(const char* path, float* first, float* available) {
  struct statvfs info {};
  if (path == nullptr || ::statvfs(path, &info) != 0) return -1;
  const double megabyte = 1024.0 * 1024.0;
  // statvfs counts f_blocks and f_bavail in units of f_frsize, not of f_bsize.
  const double blockSize = static_cast<double>(info.f_frsize);
  if (first != nullptr)
    *first = static_cast<float>(static_cast<double>(info.f_blocks) * blockSize / megabyte);
  if (available != nullptr) {
    *available = static_cast<float>(static_cast<double>(info.f_bavail) * blockSize / megabyte);
  }
  return 0;
}

}  // namespace Tolmar
