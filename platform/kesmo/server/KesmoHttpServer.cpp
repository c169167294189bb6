/*
 * Answers archive commands that arrive as HTTP POST requests by reading and writing an
 * ArchiveStore. handle() logs the request, has dispatch() pick one method by command number and
 * turns the KesmoReply it returns into headers and a body, so the command methods never touch the
 * response. Requests for a named file pass admitted(), where a test can delay or refuse them.
 * archive() and restore() both end in keep(), which stores the copy and then records it. bind()
 * must come before listen(), and stop() is called from another thread while listen() blocks.
 */
#include "KesmoHttpServer.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Compressor.h"
#include "KesmoWire.h"
#include "kesmo.h"

namespace {

const char* const SERVER_VERSION = "KESMO stand-in server 1.0";

// Gives every failed command the same shape. bodyPath stays empty, so handle() sends no content
// with it.
KesmoReply failure(int code, const char* logCode, const std::string& text) {
  KesmoReply reply;
  reply.code = code;
  reply.subState = logCode;
  reply.message = std::string(logCode) + ": " + text;
  reply.lines.push_back(std::string("Error ") + logCode);
  return reply;
}

std::string param(const httplib::Request& request, const char* name) {
  return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// "" counts as not given (0); anything but a decimal integer is refused.
bool intParam(const httplib::Request& request, const char* name, int& value) {
  const std::string text = param(request, name);
  value = 0;
  if (text.empty()) return true;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  // end has to reach the terminator, so "12x" is refused. strtol clamps a number too large for
  // long to the end of its range, which lies outside these limits, so overflow is refused as well.
  // value stays 0 on refusal.
  if (*end != '\0' || number < -1000000000L || number > 1000000000L) return false;
  value = static_cast<int>(number);
  return true;
}

// The archive names FITS frames by the name before ".fits", other files by their
// name without a compression suffix.
std::string fileIdOf(const std::string& name) {
  // The first ".fits" ends the id, whatever follows it: "a.fits.Z" gives "a". A name that begins
  // with ".fits" would give an empty id, so it falls through to the suffix rule, where "log.txt.Z"
  // gives "log.txt" and a bare ".Z" is kept whole.
  const std::string::size_type fits = name.find(".fits");
  if (fits != std::string::npos && fits > 0) return name.substr(0, fits);
  if (name.size() > 2 && name.compare(name.size() - 2, 2, ".Z") == 0)
    return name.substr(0, name.size() - 2);
  return name;
}

std::string describe(const StoredFile& file) {
  return "file_id=" + file.fileId + " file_version=" + std::to_string(file.version) +
         " disk_id=" + file.diskId + " file_name=" + file.fileName +
         " file_size=" + std::to_string(file.size);
}

}  // namespace

// The arguments are kept as references, so they must outlive the server. The route pattern takes
// negative numbers too, so that an unknown command reaches dispatch() and gets a regular reply
// instead of a plain HTTP 404.
KesmoHttpServer::KesmoHttpServer(const ServerOptions& options, ArchiveStore& store,
                                 TestControl& control, FileRecorder& recorder)
    : options_(options), store_(store), control_(control), recorder_(recorder) {
  server_.Post(R"(/kesmo/(-?\d+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 handle(request, response);
               });
  if (options_.testControl) {
    server_.Post("/control", [this](const httplib::Request& request, httplib::Response& response) {
      this->control(request, response);
    });
  }
}

int KesmoHttpServer::bind() {
  // Port 0 lets the system choose, and httplib returns the number chosen or -1. A fixed port only
  // yields true or false, so the configured number is returned to give both cases the same result.
  if (options_.port == 0) return server_.bind_to_any_port(options_.bindHost);
  return server_.bind_to_port(options_.bindHost, options_.port) ? options_.port : -1;
}

bool KesmoHttpServer::listen() { return server_.listen_after_bind(); }

void KesmoHttpServer::stop() {
  // Handlers may be asleep in holdBack(), and listen() returns only when httplib's worker threads
  // have finished. Waking them first keeps a long delay from holding up the shutdown.
  control_.stop();
  server_.stop();
}

void KesmoHttpServer::control(const httplib::Request& request, httplib::Response& response) {
  // clear runs before the other parameters, so one request can drop the old marks and set new
  // ones.
  if (param(request, "clear") == "1") control_.clear();
  for (std::size_t i = 0; i < request.get_param_value_count("refuse"); ++i) {
    control_.refuse(request.get_param_value("refuse", i));
  }
  for (std::size_t i = 0; i < request.get_param_value_count("bad"); ++i) {
    control_.markBad(request.get_param_value("bad", i));
  }
  for (std::size_t i = 0; i < request.get_param_value_count("delay"); ++i) {
    if (!control_.parseDelay(request.get_param_value("delay", i))) {
      response.status = 400;
      response.set_content("malformed delay\n", "text/plain");
      return;
    }
  }
  response.set_content("ok\n", "text/plain");
}

void KesmoHttpServer::handle(const httplib::Request& request, httplib::Response& response) {
  const int cmd = std::atoi(request.matches[1].str().c_str());
  // Logged before dispatch(), so refused and delayed requests appear in the log as soon as they
  // arrive.
  logRequest(cmd, request);
  const KesmoReply reply = dispatch(cmd, request);
  // The command methods leave code at its default on success. The HTTP status is not changed for a
  // failed command, so a client has to read the error code header.
  const bool ok = reply.code == kesmoSTAT_SUCCESS;
  response.set_header(KesmoWire::ERROR_CODE_HEADER, std::to_string(reply.code));
  response.set_header(KesmoWire::STATUS_HEADER, ok ? "SUCCESS" : "FAILURE");
  response.set_header(KesmoWire::STATE_HEADER, ok ? "ONLINE" : "ERROR");
  response.set_header(KesmoWire::SUB_STATE_HEADER, KesmoWire::encode(reply.subState));
  response.set_header(KesmoWire::VERSION_HEADER, KesmoWire::encode(SERVER_VERSION));
  response.set_header(KesmoWire::HOST_ID_HEADER, KesmoWire::encode(options_.hostId));
  response.set_header(KesmoWire::DATE_HEADER, KesmoWire::encode(kesmoGenIsoTime(3)));
  response.set_header(KesmoWire::MESSAGE_HEADER, KesmoWire::encode(reply.message));
  // The index in the header name keeps the order of the lines: two lines use the prefix followed
  // by 0 and 1.
  for (std::size_t i = 0; i < reply.lines.size(); ++i) {
    response.set_header(KesmoWire::REPLY_HEADER_PREFIX + std::to_string(i),
                        KesmoWire::encode(reply.lines[i]));
  }
  if (!reply.fileName.empty())
    response.set_header(KesmoWire::FILE_NAME_HEADER, KesmoWire::encode(reply.fileName));
  // Only retrieve() sets bodyPath, so the other commands and all failures end here.
  if (reply.bodyPath.empty()) {
    response.set_content("", "text/plain");
    return;
  }
  std::ifstream in(reply.bodyPath, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    response.set_header(KesmoWire::ERROR_CODE_HEADER, std::to_string(kesmoSTAT_ERR_SERVER));
    response.set_header(
        KesmoWire::MESSAGE_HEADER,
        KesmoWire::encode(std::string(kesmoLOG_SERVER) + ": cannot read " + reply.fileName));
    content.clear();
  }
  response.set_content(content, "application/octet-stream");
}

KesmoReply KesmoHttpServer::dispatch(int cmd, const httplib::Request& request) {
  switch (cmd) {
    case kesmoCMD_RETRIEVE:
      return retrieve(request);
    case kesmoCMD_STATUS:
      return status(request);
    case kesmoCMD_ARCHIVE:
      return archive(request);
    case kesmoCMD_RESTORE:
      return restore(request);
    default:
      return failure(kesmoSTAT_ERR_ARGS, kesmoLOG_ARGS, "unknown command " + std::to_string(cmd));
  }
}

bool KesmoHttpServer::admitted(const std::string& fileId, KesmoReply& reply) {
  // The delay comes before the refusal test, so a refusal is answered late as well, and a mark set
  // or cleared during the wait still counts. reply is written only when false is returned, and the
  // caller must then send it unchanged.
  control_.holdBack(fileId);
  if (!control_.refused(fileId)) return true;
  reply = failure(kesmoSTAT_ERR_REFUSED, kesmoLOG_REFUSED,
                  "requests for file " + fileId + " are refused");
  return false;
}

KesmoReply KesmoHttpServer::retrieve(const httplib::Request& request) {
  const std::string fileId = param(request, "file_id");
  const std::string diskId = param(request, "disk_id");
  int version = 0;
  // The id is checked before admitted() and the store see it. An absent file_version passes as 0,
  // which asks for no particular version.
  if (!KesmoWire::isSafeName(fileId) || !intParam(request, "file_version", version)) {
    return failure(kesmoSTAT_ERR_ARGS, kesmoLOG_ARGS,
                   "a retrieval needs a valid file_id and file_version");
  }
  KesmoReply reply;
  if (!admitted(fileId, reply)) return reply;
  const std::optional<StoredFile> found = store_.find(fileId, version, diskId);
  if (!found) {
    return failure(kesmoSTAT_ERR_UNAVAIL_FILE, kesmoLOG_UNAVAIL_FILE,
                   "file " + fileId +
                       (version > 0 ? " version " + std::to_string(version) : std::string()) +
                       (diskId.empty() ? std::string() : " on disk " + diskId) +
                       " is not held by " + options_.hostId);
  }
  reply.subState = "RETRIEVED";
  reply.message = "Retrieved " + describe(*found);
  reply.fileName = found->fileName;
  reply.bodyPath = found->path;
  reply.lines.push_back("Retrieved " + describe(*found));
  return reply;
}

KesmoReply KesmoHttpServer::status(const httplib::Request& request) {
  const std::string fileId = param(request, "file_id");
  KesmoReply reply;
  // Without a file_id the question is about the whole server. This answer skips admitted(), so
  // delays and refusals set for files do not touch it.
  if (fileId.empty()) {
    const std::size_t count = store_.all().size();
    reply.subState = "IDLE";
    reply.message =
        "Archive server " + options_.hostId + " holds " + std::to_string(count) + " files";
    reply.lines.push_back("ServerStatus host_id=" + options_.hostId +
                          " files=" + std::to_string(count));
    return reply;
  }
  int version = 0;
  if (!KesmoWire::isSafeName(fileId) || !intParam(request, "file_version", version)) {
    return failure(kesmoSTAT_ERR_ARGS, kesmoLOG_ARGS, "invalid file_id or file_version");
  }
  if (!admitted(fileId, reply)) return reply;
  const std::optional<StoredFile> found = store_.find(fileId, version, param(request, "disk_id"));
  if (!found) {
    return failure(kesmoSTAT_ERR_UNAVAIL_FILE, kesmoLOG_UNAVAIL_FILE,
                   "file " + fileId + " is not held by " + options_.hostId);
  }
  reply.subState = "HELD";
  reply.message = "File " + fileId + " is held by " + options_.hostId;
  reply.lines.push_back("FileStatus " + describe(*found));
  return reply;
}

KesmoReply KesmoHttpServer::archive(const httplib::Request& request) {
  // The file name comes in a header because the request body is the file content itself.
  const std::string name = KesmoWire::decode(request.get_header_value(KesmoWire::FILE_NAME_HEADER));
  if (!KesmoWire::isSafeName(name)) {
    return failure(kesmoSTAT_ERR_BAD_FILE, kesmoLOG_BAD_FILE,
                   "the file name \"" + name + "\" is not a plain name");
  }
  // A given file_id wins over the one derived from the name: "a.fits" without a file_id is
  // archived as "a". The check below comes after this step, so a derived id is tested too.
  const std::string fileId =
      param(request, "file_id").empty() ? fileIdOf(name) : param(request, "file_id");
  const std::string diskId =
      param(request, "disk_id").empty() ? options_.disk : param(request, "disk_id");
  int version = 0;
  if (!KesmoWire::isSafeName(fileId) || !KesmoWire::isSafeName(diskId) ||
      !intParam(request, "file_version", version)) {
    return failure(kesmoSTAT_ERR_ARGS, kesmoLOG_ARGS, "invalid file_id, disk_id or file_version");
  }
  KesmoReply reply;
  if (!admitted(fileId, reply)) return reply;
  // The bad mark affects archiving only; restore() and retrieve() do not ask for it.
  if (control_.bad(fileId))
    return failure(kesmoSTAT_ERR_BAD_FILE, kesmoLOG_BAD_FILE, "the file " + name + " is bad");
  if (request.body.empty())
    return failure(kesmoSTAT_ERR_BAD_FILE, kesmoLOG_BAD_FILE, "the file " + name + " is empty");
  // No version was given, so one is chosen. With latest at 3 the new copy becomes version 4, or
  // takes version 3 again when no_versioning is 1. With latest at 0 both ways give 1.
  if (version <= 0) {
    const int latest = store_.latestVersion(fileId);
    version = param(request, "no_versioning") == "1" ? (latest > 0 ? latest : 1) : latest + 1;
  }
  if (param(request, "compression") == "compress") {
    std::string compressed;
    std::string reason;
    if (!compressContent(store_.root(), request.body, compressed, reason)) {
      return failure(kesmoSTAT_ERR_SERVER, kesmoLOG_SERVER, reason);
    }
    // The id was settled before this suffix is added, so it does not change. "a.fits" is kept as
    // "a.fits.Z", while a name that already ends in ".Z" gets no second suffix.
    const bool suffixed = name.size() > 2 && name.compare(name.size() - 2, 2, ".Z") == 0;
    return keep(diskId, fileId, version, suffixed ? name : name + ".Z", compressed, "Archived");
  }
  return keep(diskId, fileId, version, name, request.body, "Archived");
}

KesmoReply KesmoHttpServer::restore(const httplib::Request& request) {
  const std::string fileId = param(request, "file_id");
  const std::string diskId =
      param(request, "disk_id").empty() ? options_.disk : param(request, "disk_id");
  int version = 0;
  if (!KesmoWire::isSafeName(fileId) || !KesmoWire::isSafeName(diskId) ||
      !intParam(request, "file_version", version)) {
    return failure(kesmoSTAT_ERR_ARGS, kesmoLOG_ARGS,
                   "a restore needs a valid file_id, disk_id and file_version");
  }
  KesmoReply reply;
  if (!admitted(fileId, reply)) return reply;
  if (request.body.empty())
    return failure(kesmoSTAT_ERR_BAD_FILE, kesmoLOG_BAD_FILE, "the restored file is empty");
  // Settled before the lookup below, which needs the final number. With latest at 3 the copy
  // becomes version 4, whereas a positive version from the request is used as it is.
  if (version <= 0) version = store_.latestVersion(fileId) + 1;
  // A restored copy keeps the name the archive knows for that version; the staged
  // file's own name is the tape system's, not the archive's.
  const std::optional<StoredFile> known = store_.find(fileId, version, std::string());
  return keep(diskId, fileId, version, known ? known->fileName : fileId, request.body, "Restored");
}

KesmoReply KesmoHttpServer::keep(const std::string& diskId, const std::string& fileId, int version,
                                 const std::string& fileName, const std::string& content,
                                 const char* what) {
  StoredFile stored;
  try {
    // An exception from the store becomes a server error here, so the client still gets the usual
    // reply headers.
    stored = store_.store(diskId, fileId, version, fileName, content);
  } catch (const std::exception& e) {
    return failure(kesmoSTAT_ERR_SERVER, kesmoLOG_SERVER, e.what());
  }
  std::string reason;
  // Recording needs the StoredFile that store() returns, so it comes second. If it fails, the
  // client gets an error although nothing here removes the stored copy.
  if (!recorder_.recorded(stored, reason)) {
    return failure(kesmoSTAT_ERR_SERVER, kesmoLOG_SERVER,
                   "stored " + fileName + " but could not record it: " + reason);
  }
  KesmoReply reply;
  reply.subState = "STORED";
  reply.message = std::string(what) + " " + describe(stored);
  reply.lines.push_back(std::string(what) + " " + describe(stored));
  return reply;
}

void KesmoHttpServer::logRequest(int cmd, const httplib::Request& request) {
  if (options_.requestLog.empty()) return;
  std::ostringstream line;
  line << "cmd=" << cmd
       << " client=" << KesmoWire::decode(request.get_header_value(KesmoWire::CLIENT_HEADER));
  for (const auto& param : request.params) line << " " << param.first << "=" << param.second;
  line << "\n";
  // The mutex keeps lines of parallel requests from mixing. The line is built before it is taken,
  // and out is destroyed before lock, so the text is flushed before the next request can write.
  std::lock_guard<std::mutex> lock(logMutex_);
  std::ofstream out(options_.requestLog, std::ios::app);
  out << line.str();
}
