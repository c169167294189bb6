// The backlog: HAVE lists of the stored files of a client's window, and the serving
// of its REQUEST messages from a detached process.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FitsIO.h"
#include "QUZ.h"
#include "QuzClient.h"
#include "TimeStamp.h"
#include "merrowMessages.h"
#include "merrowPath.h"
#include "vemsDetach.h"

namespace {

// Passed to the listing of each night's directory, so it limits one night and not the whole HAVE
// message.
constexpr int MAX_LISTED = 50000;

// The night index of an MJD: the smallest whole number not below mjd - 0.5.
double nightOf(double mjd) { return std::ceil(mjd - 0.5); }

// One end of a backlog window. When exact is false, mjd stands for a whole night and files are
// chosen by directory alone; when it is true, the time of each frame is compared as well.
struct Bound {
  double mjd;
  bool exact;
};

// Turns a date or a date with time into a bound. No text, "*" or an unreadable stamp gives the
// current night, the last with an error in the log.
Bound boundOf(const char* text, bool start) {
  Bound b{nightOf(TimeStamp().mjd()), false};
  if (text == nullptr || std::strcmp(text, "*") == 0) return b;
  char stamp[64];
  const size_t n = std::strlen(text);
  // A bare date has ten characters and is completed to midnight. Longer text is cut to 19
  // characters, which drops fractions of a second.
  if ((start && n < 11) || (!start && n == 10))
    std::snprintf(stamp, sizeof stamp, "%sT00:00:00.000", text);
  else
    std::snprintf(stamp, sizeof stamp, "%.19s", text);
  TimeStamp t(stamp);
  if (t.status() != 0) {
    fmt_error("Error using TimeStamp for %s", stamp);
    return b;
  }
  // Midnight means the night that begins at noon of that date. Date 61027.0 becomes 61028, the
  // same index nightOf gives for 18:00 of that day: ceil(61027.75 - 0.5). A time of exactly
  // 00:00:00 is therefore read as a date too.
  if (t.mjd() == std::floor(t.mjd())) return Bound{t.mjd() + 1, false};
  return Bound{t.mjd(), true};
}

std::string shown(const Bound& b) {
  TimeStamp t(b.mjd);
  return b.exact ? t.getTimeStamp() : t.getNight();
}

bool isDirectory(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Sends one HAVE message with the relative paths of the stored files in the window, separated by
// tabs. With no match the message is the bare word HAVE. An unknown client gives 1, otherwise the
// result is that of the sending.
int QUZ::sendFileNames(const char* name, char** suffixes, const char* backlogSinceDate,
                       const char* backlogToDate) {
  const Bound start = boundOf(backlogSinceDate, true);
  const Bound end = boundOf(backlogToDate, false);
  const int at = find(name);
  if (at < 0) return 1;
  const QuzClient& client = *clients_[static_cast<size_t>(at)];
  const std::string clientName = name;
  const int clientFileType = client.fileType();
  // A condition shorter than two characters, such as "*", counts as none.
  const bool where = client.where().length() >= 2;
  if (verbose_)
    log_message("%s: executing backlog for %s from %s to %s", name_, name, shown(start).c_str(),
                shown(end).c_str());
  static const char* const every[] = {nullptr};
  const char* const* wanted = suffixes ? suffixes : every;
  std::string text = "HAVE";
  // Night indexes are compared, not times, so the last night is included whatever the hours. From
  // 61027.75 to 61029.25 the loop visits nights 61028 and 61029. A start after the end visits
  // none.
  for (double value = start.mjd; nightOf(value) <= nightOf(end.mjd); value += 1.0) {
    char dir[1024];
    if (quzData_.getDir(dir, sizeof dir, TimeStamp(value), 0) != 0 || !isDirectory(dir)) continue;
    if (verbose_)
      log_message("%s: sending filenames (%s/*.%s) to %s to check for missing files", name_, dir,
                  QuzData::getSuffix(clientFileType), name);
    char** list = RCPW::getDirectoryListing(dir, wanted, nullptr, MAX_LISTED);
    if (list == nullptr) continue;
    for (char** entry = list; *entry; ++entry) {
      const char* base = fileBasename(*entry);
      if (std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) continue;
      FileType type;
      if (getTypefromSuffix(base, &type) != 0) continue;
      // A client of this type is told only of files of this type.
      if (clientFileType == OTHERSFILE && type != OTHERSFILE) continue;
      // Frames are opened only when a condition or an exact time asks for it, since that costs a
      // read per file. Files of other types are taken by their night alone.
      if (type == FITSFRAME && (where || start.exact || end.exact)) {
        Mem file(*entry, Mem::FILE_DEFAULTS, 0);
        if (file.status() != 0) continue;
        if (where && client.checkKeywords(file) != 1) continue;
        if (start.exact || end.exact) {
          std::unique_ptr<FitsIO> fits(FitsIO::read(*entry));
          double mjd = 0;
          // A frame without a readable MJD-OBS cannot be placed in an exact window and is left
          // out.
          if (!fits || fits->get("MJD-OBS", mjd) != 0) continue;
          // Both ends belong to the window.
          if ((start.exact && mjd < start.mjd) || (end.exact && mjd > end.mjd)) continue;
        }
      }
      const char* relative = quzData_.relativePathname(*entry);
      if (relative == nullptr) continue;
      if (verbose_) log_message("adding %s to list of filenames", relative);
      text += std::string("\t") + relative;
    }
    RCPW::freeDirectoryListing(list);
  }
  return sendText(clientName.c_str(), text.c_str());
}

// Sends each subscriber and slave server that asked for a backlog its list. The names are
// collected first and looked up again one by one, so a client that has gone in the meantime is
// skipped.
int QUZ::replayBacklog() {
  std::vector<std::string> names;
  for (const QuzClient* c : clients_)
    if (c->backlog() && (c->clientType() == SUBSCRIBER || c->clientType() == SLAVE))
      names.push_back(c->name().data());
  for (const std::string& n : names) {
    const int at = find(n.c_str());
    if (at < 0) continue;
    const QuzClient& c = *clients_[static_cast<size_t>(at)];
    // Copied out of the record, so the dates do not depend on it during the sending.
    const std::string since = c.backsince().data(), to = c.backto().data();
    char** suffixes = QuzData::getSuffixesList(c.fileType());
    sendFileNames(n.c_str(), suffixes, since.c_str(), to.c_str());
    QuzData::freeSuffixesList(suffixes);
  }
  return 0;
}

// The caller returns at once with 0 and goes on serving, while the detached process works through
// the request and ends in vemsChildExit without coming back.
int QUZ::serveRequest(const char* name, char* filenames) {
  if (!vemsForkDetached(name_, "REQUEST handling")) return 0;
  // From here saveClients does nothing in this process.
  child_ = 1;
  const int rc = handleRequest(name, filenames);
  // This process has only a copy of the client list, so it asks the server by message to drop the
  // client. With quit_ set there is nothing to ask, for example when the client was found to be
  // unsubscribed.
  if (rc != 0 && !quit_) {
    send(name_, (std::string("UNSUBSCRIBE\t") + name).c_str(), 1, CTRLPLAINFILE, "rcp", 0);
    log_message("%s (backlog): sending a request to %s for unsubscribing %s", name_, name_, name);
  }
  vemsChildExit(rc == 0 ? 0 : 1);
}

// A requested path must name a file below the data root: "/night/file".
bool QUZ::inDataRoot(const char* path) const {
  // Compares whole path components: "/night/../x" is refused, while a name such as "a..b" passes.
  const std::string p = path;
  for (size_t at = 0; at <= p.size();) {
    const size_t slash = p.find('/', at);
    const std::string part =
        p.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part == "..") return false;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  char absolute[1024];
  quzData_.absolutePathname(path, absolute);
  char resolved[PATH_MAX], root[PATH_MAX];
  if (::realpath(absolute, resolved) == nullptr || ::realpath(quzData_.quzData(), root) == nullptr)
    return false;
  const size_t n = std::strlen(root);
  // The slash after the root matters: with root "/data", the path "/data2/x" has the same first
  // characters but lies elsewhere.
  return std::strncmp(resolved, root, n) == 0 && resolved[n] == '/';
}

// Sends the files named in a tab-separated list, one after the other. The list is cut up in place
// by strtok_r. Files that are unreadable or of unknown type are skipped; a failed send ends the
// work and is returned.
int QUZ::handleRequest(const char* name, char* filenames) {
  log_message("%s (backlog): Starting the treatment of REQUEST by %s", name_, name);
  if (filenames == nullptr || *filenames == '\0') {
    log_message("%s (backlog): End of the treatment of REQUEST by %s: no file to be sent", name_,
                name);
    return 0;
  }
  int result = 0;
  char* save = nullptr;
  char* path = strtok_r(filenames, "\t", &save);
  while (path != nullptr) {
    // The next name is fetched ahead, so the loop knows at its end whether this was the last file.
    char* next = strtok_r(nullptr, "\t", &save);
    char absolute[1024];
    quzData_.absolutePathname(path, absolute);
    if (!inDataRoot(path) || ::access(absolute, R_OK) != 0) {
      fmt_error("%s (backlog): can't access file: %s", name_, absolute);
    } else {
      Mem file(absolute, Mem::FILE_DEFAULTS, 0);
      FileType type;
      if (file.status() != 0) {
        // gone since it was listed
      } else if (getTypefromSuffix(fileBasename(absolute), &type) != 0) {
        fmt_error("%s (backlog): the requested file %s is of a type unknown. File not sent", name_,
                  absolute);
      } else {
        char night[16];
        quzData_.getDayDirectory(absolute, night);
        // The list is read again before each file, because the server may have dropped the client
        // since this process was split off.
        loadClients();
        if (find(name) < 0) {
          quit();
          log_message(
              "%s (backlog): [WARNING] the client %s is no more subscribed. Stopping of data "
              "delivery to it",
              name_, name);
        } else {
          sigset_t oldmask;
          // A SIGQUIT that arrives during the send stays pending until the file is through.
          blockSignal(SIGQUIT, &oldmask);
          result = sendTo(name, file, type, night);
          unBlockSignal(SIGQUIT, &oldmask);
        }
      }
    }
    // Tested before the result, so the last file leaves the loop even when it failed, and the line
    // after the loop reports its status.
    if (next == nullptr || quit_) break;
    if (result != 0) {
      log_message("%s (backlog): End of the treatment of REQUEST by %s. Status is %s ", name_, name,
                  "NOK");
      return result;
    }
    path = next;
  }
  log_message("%s (backlog): End of the treatment of REQUEST by %s. Status is %s ", name_, name,
              result == 0 ? "OK" : "NOK");
  return result;
}
