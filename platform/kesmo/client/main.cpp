// kesmoClient: the archive server's command-line client: retrieve, archive, restore
// and status through libkesmo, and the client's licence and manual pages.
#include "KesmoClientOptions.h"
#include "kesmo.h"
#include "kesmoTextPages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Exit status of a command-line error; a failed call ends with its kesmoSTAT code.
constexpr int USAGE_ERROR = 10;

// The value returned here becomes the process's exit status, so a failed call ends the program
// with the library's own code. On success only the caller's line on standard output appears.
int report(const char* what, int rc, const kesmoSTATUS& status) {
  if (rc == kesmoSTAT_SUCCESS) return 0;
  std::fprintf(stderr, "kesmoClient: %s failed (%d): %s\n", what, rc, status.message);
  return rc;
}

int retrieve(const KesmoClientRequest& r) {
  kesmoParList list;
  kesmoResetParArray(&list);
  kesmoAddParAndVal(&list, "file_id", r.subject.c_str());
  // Without this parameter the server picks the latest version, so a version of 0 or less is left
  // out and not sent as a number.
  if (r.version > 0) kesmoAddParAndVal(&list, "file_version", std::to_string(r.version).c_str());
  kesmoSTATUS status;
  char stored[4096] = "";
  const int rc = kesmoGenRetrieve2File("", 0, r.timeout, kesmoCMD_RETRIEVE, &list, r.output.c_str(),
                                       stored, sizeof stored, &status);
  if (rc == kesmoSTAT_SUCCESS) std::printf("retrieved %s\n", stored);
  return report("retrieve", rc, status);
}

int archive(const KesmoClientRequest& r) {
  kesmoSTATUS status;
  const int rc = kesmoArchive("", 0, r.timeout, r.subject.c_str(), r.mimeType.c_str(),
                              r.noVersioning ? 1 : 0, 1, &status);
  if (rc == kesmoSTAT_SUCCESS) std::printf("archived %s\n", r.subject.c_str());
  return report("archive", rc, status);
}

int restore(const KesmoClientRequest& r) {
  kesmoSTATUS status;
  // kesmoRestore sends the version exactly as given, so a request without a positive version is
  // turned into version 1 here.
  const int version = r.version > 0 ? r.version : 1;
  const int rc =
      kesmoRestore("", 0, r.timeout, r.subject.c_str(), r.fileId.c_str(), version, &status);
  if (rc == kesmoSTAT_SUCCESS) std::printf("restored %s version %d\n", r.fileId.c_str(), version);
  return report("restore", rc, status);
}

int status(const KesmoClientRequest& r) {
  kesmoSTATUS st;
  // Without a file id the question is about the server itself, answered in the fixed fields of the
  // record. A file's status comes back as reply lines, which only kesmoGenSendCmd fills.
  if (r.fileId.empty()) {
    const int rc = kesmoStatus("", 0, r.timeout, &st);
    if (rc == kesmoSTAT_SUCCESS) {
      std::printf("state %s\nversion %s\nhost %s\n", st.state, st.version, st.hostId);
    }
    return report("status", rc, st);
  }
  kesmoParList list;
  kesmoResetParArray(&list);
  kesmoAddParAndVal(&list, "file_id", r.fileId.c_str());
  const int rc = kesmoGenSendCmd("", 0, r.timeout, kesmoCMD_STATUS, &list, &st);
  // A full array has no closing null, so the count of 32 ends the loop as well. Lines are printed
  // even when the call failed.
  for (int i = 0; i < kesmoREPLY_MAX && st.replyData[i] != nullptr; ++i) {
    std::printf("%s\n", st.replyData[i]);
  }
  const int code = report("status", rc, st);
  // The reply texts are malloc'd and belong to this record, so they are released once they and the
  // message have been printed.
  kesmoFreeStatus(&st);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  KesmoClientRequest request;
  std::string error;
  if (!parseKesmoClientOptions(argc, argv, request, error)) {
    std::fprintf(stderr, "kesmoClient: %s (kesmoClient -h for help)\n", error.c_str());
    // 10 lies above the kesmoSTAT codes 0 to 9, so a script can tell a bad command line from a
    // failed call.
    return USAGE_ERROR;
  }
  // The text pages are served before the server list is looked at, so they work with no server
  // configured.
  switch (request.action) {
    case KesmoClientRequest::LICENCE:
      std::fputs(_kesmoLicense(), stdout);
      return 0;
    case KesmoClientRequest::SHORT_PAGE:
      std::fputs(_kesmoManPage(), stdout);
      return 0;
    case KesmoClientRequest::LONG_PAGE:
      std::fputs(_kesmoManPageX(), stdout);
      return 0;
    case KesmoClientRequest::DAEMON_PAGE:
      std::fputs(kesmoArchCliManPage(), stdout);
      return 0;
    default:
      break;
  }

  std::string servers = request.servers;
  // The command line wins over the environment. The null test matters because a std::string must
  // not be assigned a null pointer.
  if (servers.empty() && std::getenv("KESMO_SERVERS") != nullptr)
    servers = std::getenv("KESMO_SERVERS");
  // This registers the process-wide default list that the calls above select with host "" and port
  // 0. An empty text is refused separately, as the parser would accept it as an empty list.
  if (servers.empty() || kesmoParseSrvList(servers.c_str()) != 0) {
    std::fprintf(stderr, "kesmoClient: give the servers as -S host:port,... or KESMO_SERVERS\n");
    return USAGE_ERROR;
  }
  switch (request.action) {
    case KesmoClientRequest::RETRIEVE:
      return retrieve(request);
    case KesmoClientRequest::ARCHIVE:
      return archive(request);
    case KesmoClientRequest::RESTORE:
      return restore(request);
    default:
      return status(request);
  }
}
