/*
 * Turns the C calls of the library into KesmoCall objects and runs them. An entry point first
 * refuses a null status record, then builds the call with newCall, adds its parameters and hands
 * it on. Retrievals go through retrieve, which hooks into the call to receive the body in a
 * partial file and rename it once the answer is accepted; uploads go through sendFile; commands
 * without data run directly. Errors found before a call runs are written to the caller's record by
 * argumentError or, for an unusable target, by retrieve itself.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "KesmoCall.h"
#include "KesmoStatusRecord.h"
#include "KesmoWire.h"
#include "kesmo.h"

namespace {

// Null becomes the empty string, so callers need one emptiness test for both and never build a
// std::string from null.
std::string text(const char* value) {
  return value == nullptr ? std::string() : std::string(value);
}

// "/data/a.fits" gives "a.fits", a name without a slash is returned whole, and a path ending in a
// slash gives "".
std::string baseName(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// examined counts as no directory.
bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

KesmoCall newCall(const char* host, int port, float timeout, int cmd) {
  KesmoCall call;
  call.host = host;
  call.port = port;
  call.timeout = timeout;
  call.request.cmd = cmd;
  // With port -1 the host argument is a client id and not a machine, so it is also put in the
  // request.
  if (port == -1) call.request.clientId = text(host);
  return call;
}

void addParams(KesmoRequest& request, const kesmoParList* list) {
  if (list == nullptr) return;
  // Both the count and the text lengths are bounded by the array sizes, so a list filled by hand
  // with a wrong count or an unterminated text is not read past its end.
  for (int i = 0; i < list->count && i < kesmoPAR_MAX; ++i) {
    request.params.emplace_back(std::string(list->name[i], strnlen(list->name[i], kesmoPAR_LEN)),
                                std::string(list->value[i], strnlen(list->value[i], kesmoPAR_LEN)));
  }
}

// Needs a non-null status, which the entry points check first. The record is cleared here because
// the call never gets as far as running.
int argumentError(kesmoSTATUS* status, const std::string& why) {
  KesmoStatusRecord::clear(status);
  KesmoStatusRecord::localFailure(status, kesmoSTAT_ERR_ARGS, kesmoLOG_ARGS, why);
  return status->errorCode;
}

// The partial file of a retrieval, in the target's directory so that the final
// rename never crosses file systems; removed unless it became the stored file.
class PartFile {
 public:
  // Only the name is made here, not the file. Process id and counter keep retrievals into the same
  // directory apart: the third one of process 4711 into "/data" uses "/data/.kesmo-4711-3.part".
  explicit PartFile(const std::string& dir) {
    static std::atomic<unsigned long> counter(0);
    path_ =
        dir + "/.kesmo-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".part";
  }
  ~PartFile() {
    // An empty path means the file was renamed into place and is no longer this object's to
    // delete.
    if (!path_.empty()) std::remove(path_.c_str());
  }
  // Two copies would both own the same file, and the first one destroyed would delete it under the
  // other.
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  const std::string& path() const { return path_; }
  void kept() { path_.clear(); }

 private:
  std::string path_;
};

int retrieve(KesmoCall call, const char* target, char* outName, size_t outNameSize,
             kesmoSTATUS* status) {
  if (outName == nullptr || outNameSize == 0)
    return argumentError(status, "no buffer for the stored file's name");
  // Emptied before the target is examined, so that a failure from here on leaves the caller an
  // empty name.
  outName[0] = '\0';
  const std::string targetText = text(target);
  if (targetText.empty()) return argumentError(status, "no retrieval target given");

  // The target is an existing directory, or the path of the file to store.
  const bool intoDirectory = isDirectory(targetText);
  std::string dir = targetText;
  if (!intoDirectory) {
    const std::string::size_type slash = targetText.rfind('/');
    // "out.fits" gives ".", "/out.fits" gives "/" and "/data/out.fits" gives "/data".
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : targetText.substr(0, slash));
    // A target ending in a slash names no file. Without a slash, npos + 1 wraps round to 0, which
    // cannot equal the size of a non-empty target, so a bare name passes this test.
    if (!isDirectory(dir) || slash + 1 == targetText.size()) {
      KesmoStatusRecord::clear(status);
      KesmoStatusRecord::localFailure(
          status, kesmoSTAT_ERR_LOCAL_IO, kesmoLOG_LOCAL_IO,
          "retrieval target " + targetText + " is neither a directory nor a file in one");
      return status->errorCode;
    }
  }
  // The hooks below hold references to this object and to other locals, so the call may only run
  // before this function returns.
  PartFile part(dir);
  call.moveOnWhenUnavailable = true;
  call.prepare = [&part](KesmoRequest& request) {
    request.bodyFile = part.path();
    return true;
  };
  // Decides whether a received file becomes the stored one. Each refusal writes its reason to the
  // record and returns false, leaving the partial file for PartFile's destructor to remove.
  call.accept = [&](const KesmoAnswer& answer, kesmoSTATUS* record) {
    std::string finalName = targetText;
    if (intoDirectory) {
      const auto found = answer.headers.find("x-kesmo-file-name");
      const std::string name = found == answer.headers.end() ? std::string() : found->second;
      // The name comes from the server: it may only name a file inside the target.
      if (!KesmoWire::isSafeName(name)) {
        KesmoStatusRecord::localFailure(
            record, kesmoSTAT_ERR_BAD_FILE, kesmoLOG_BAD_FILE,
            "the server named the file \"" + name + "\", which is not a plain file name");
        return false;
      }
      // A slash is added only where the target lacks one: "/data" and "/data/" both lead to
      // "/data/a.fits".
      finalName = targetText + (targetText.back() == '/' ? "" : "/") + name;
    }
    // The closing NUL needs a place too, so a buffer of 4096 takes at most 4095 characters. The
    // test comes before the rename, so a name that cannot be reported is never stored.
    if (finalName.size() >= outNameSize) {
      KesmoStatusRecord::localFailure(
          record, kesmoSTAT_ERR_ARGS, kesmoLOG_ARGS,
          "the stored file's name " + finalName + " does not fit the caller's buffer");
      return false;
    }
    // On POSIX the rename replaces an existing file of that name in one step, so readers see the
    // old file or the complete new one.
    if (std::rename(part.path().c_str(), finalName.c_str()) != 0) {
      KesmoStatusRecord::localFailure(
          record, kesmoSTAT_ERR_LOCAL_IO, kesmoLOG_LOCAL_IO,
          "cannot store the file as " + finalName + ": " + std::strerror(errno));
      return false;
    }
    part.kept();
    // The extra character is the NUL; the size test above made room for it.
    std::memcpy(outName, finalName.c_str(), finalName.size() + 1);
    return true;
  };
  return call.run(status);
}

// Expects a call with its command and parameters already set. The full path says where to read,
// while the upload name carries only the last part of it.
int sendFile(KesmoCall call, const char* path, kesmoSTATUS* status) {
  const std::string source = text(path);
  if (source.empty()) return argumentError(status, "no file to send");
  call.request.uploadPath = source;
  call.request.uploadName = baseName(source);
  return call.run(status);
}

}  // namespace

extern "C" {

int kesmoGenRetrieve2File(const char* host, int port, float timeout, int cmd,
                          const kesmoParList* list, const char* target, char* outName,
                          size_t outNameSize, kesmoSTATUS* status) {
  // Without a record there is nowhere to put a message, so the code alone is returned.
  if (status == nullptr) return kesmoSTAT_ERR_ARGS;
  if (cmd != kesmoCMD_RETRIEVE) {
    // retrieve, which otherwise empties the name, is not reached on this path.
    if (outName != nullptr && outNameSize > 0) outName[0] = '\0';
    return argumentError(status, "command " + std::to_string(cmd) + " does not retrieve a file");
  }
  KesmoCall call = newCall(host, port, timeout, cmd);
  addParams(call.request, list);
  return retrieve(call, target, outName, outNameSize, status);
}

int kesmoRetrieve2File(const char* host, int port, float timeout, const char* fileId,
                       int fileVersion, const char* processing, const char* procParams,
                       const char* target, char* outName, size_t outNameSize, kesmoSTATUS* status) {
  if (status == nullptr) return kesmoSTAT_ERR_ARGS;
  // text turns a null id into "", so past this test fileId is a real string and can be added as a
  // parameter directly.
  if (text(fileId).empty() || !text(processing).empty() || !text(procParams).empty()) {
    if (outName != nullptr && outNameSize > 0) outName[0] = '\0';
    return argumentError(status, "a retrieval needs a file id and takes no processing");
  }
  KesmoCall call = newCall(host, port, timeout, kesmoCMD_RETRIEVE);
  call.request.params.emplace_back("file_id", fileId);
  if (fileVersion > 0)
    call.request.params.emplace_back("file_version", std::to_string(fileVersion));
  return retrieve(call, target, outName, outNameSize, status);
}

int kesmoRestore(const char* host, int port, float timeout, const char* sourceFile,
                 const char* fileId, int fileVersion, kesmoSTATUS* status) {
  if (status == nullptr) return kesmoSTAT_ERR_ARGS;
  if (text(fileId).empty()) return argumentError(status, "a restore needs a file id");
  KesmoCall call = newCall(host, port, timeout, kesmoCMD_RESTORE);
  call.request.params.emplace_back("file_id", fileId);
  // Unlike in a retrieval, the version is sent whatever its value, including 0 or less.
  call.request.params.emplace_back("file_version", std::to_string(fileVersion));
  return sendFile(call, sourceFile, status);
}

int kesmoArchive(const char* host, int port, float timeout, const char* path, const char* mimeType,
                 int noVersioning, int wait, kesmoSTATUS* status) {
  if (status == nullptr) return kesmoSTAT_ERR_ARGS;
  KesmoCall call = newCall(host, port, timeout, kesmoCMD_ARCHIVE);
  // Any non-zero flag is sent as "1".
  call.request.params.emplace_back("no_versioning", noVersioning ? "1" : "0");
  call.request.params.emplace_back("wait", wait ? "1" : "0");
  call.request.mimeType = text(mimeType);
  return sendFile(call, path, status);
}

int kesmoGenSendData(const char* host, int port, int cmd, float timeout, const char* path,
                     const char* mimeType, const kesmoParList* list, kesmoSTATUS* status) {
  if (status == nullptr) return kesmoSTAT_ERR_ARGS;
  // The command is passed on as given, without a check against the known codes.
  KesmoCall call = newCall(host, port, timeout, cmd);
  addParams(call.request, list);
  call.request.mimeType = text(mimeType);
  return sendFile(call, path, status);
}

int kesmoGenSendCmd(const char* host, int port, float timeout, int cmd, const kesmoParList* list,
                    kesmoSTATUS* status) {
  if (status == nullptr) return kesmoSTAT_ERR_ARGS;
  KesmoCall call = newCall(host, port, timeout, cmd);
  addParams(call.request, list);
  // Asks for the reply lines to be kept in the record, which the caller must then release with
  // kesmoFreeStatus.
  call.withReplies = true;
  return call.run(status);
}

int kesmoStatus(const char* host, int port, float timeout, kesmoSTATUS* status) {
  if (status == nullptr) return kesmoSTAT_ERR_ARGS;
  KesmoCall call = newCall(host, port, timeout, kesmoCMD_STATUS);
  return call.run(status);
}

}  // extern "C"
