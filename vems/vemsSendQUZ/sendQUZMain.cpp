// sendQUZ: delivers one file to a data handling server and ends.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RCPW.h"
#include "merrowMessages.h"
#include "sendQUZ.h"

namespace {

const char* const USAGE =
    "\nUsage: sendQUZ -file <filename>\n     [-supply <user@host:dir>]\n     [-quzhost "
    "<hostname>]\n     [-id <string>]\n     [-quzid <string>]\n     [-verbose {0|1|2}]\n     "
    "[-logname <string>]\n     [-version]\n";

// Splits user@host:dir but hands back only the host. sscanf returns 3 only when each part holds at
// least one character, so "nouser" or "me@wshost:" fails and *host stays as it was. The widths
// leave one byte for the terminating zero.
bool scanAccount(const char* text, std::string* host) {
  char user[256], rhost[256], dir[1024];
  if (std::sscanf(text, "%255[^@]@%255[^:]:%1023s", user, rhost, dir) != 3) return false;
  *host = rhost;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, supply, quzHost, quzId, id, logname = "-";
  int verbose = 0;
  // Options come in pairs of name and value, hence the step of two. -version is tested before the
  // value is looked for, so it works as the last argument and ends the run before later arguments
  // are checked.
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "-version") {
      std::printf("sendQUZ: version: %s\n", "VEMS-4_3_7beta1");
      return 0;
    }
    if (i + 1 >= argc) return error(USAGE, "", 0);
    const std::string value = argv[i + 1];
    if (option == "-file")
      file = value;
    else if (option == "-supply")
      supply = value;
    else if (option == "-quzhost")
      quzHost = value;
    else if (option == "-quzid")
      quzId = value;
    else if (option == "-id")
      id = value;
    else if (option == "-verbose")
      verbose = std::atoi(value.c_str());
    else if (option == "-logname")
      logname = value;
    else
      return error(USAGE, "", 0);
  }
  if (file.empty()) {
    error("sendQUZ: filename to be transferred missed (use -file option)", "", 0);
    return error(USAGE, "", 0);
  }
  if (!supply.empty()) {
    // This runs after the loop, so the host in -supply replaces one given by -quzhost in either
    // order. The setenv that follows makes the getenv below find the same account.
    if (!scanAccount(supply.c_str(), &quzHost)) return error(USAGE, "", 0);
    ::setenv("QUZ_CONFIG", supply.c_str(), 1);
    log_message("QUZ_CONFIG=%s", supply.c_str());
  }
  const char* config = std::getenv("QUZ_CONFIG");
  if (config == nullptr) return error("the environment variable QUZ_CONFIG is not set", "", 0);
  std::string configHost;
  if (!scanAccount(config, &configHost))
    return error("$QUZ_CONFIG should have the format user@host:dir, not ", config, 0);
  if (quzHost.empty()) quzHost = configHost;
  // By now an empty quzHost has taken the configured host, so this refuses only an explicit
  // -quzhost that differs, such as otherhost against me@wshost:/dir.
  if (quzHost != configHost)
    return fmt_error("the QUZ host should be the same as in %s, not %s", config, quzHost.c_str());
  log_message("sendQUZ: using %s as QUZ host", quzHost.c_str());
  if (id.empty()) {
    const char* vemsId = std::getenv("VEMS_ID");
    // An empty VEMS_ID counts as unset, and both give KVT.
    id = vemsId && *vemsId ? vemsId : "KVT";
  }
  if (id.size() > 6) return error("The id string should not exceed 6 characters in lenght", "", 0);
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char* ownHost = RCPW::getHostName();
  char name[512];
  // The precision cuts the host to 32 characters, so the name has at most 42 here. The host text
  // is copied before it is freed, and a null one leaves just the prefix.
  std::snprintf(name, sizeof name, "PELNOVEMC-%.32s", ownHost ? ownHost : "");
  std::free(ownHost);
  const std::string ownName = std::string(name) + "-" + id;
  std::snprintf(name, sizeof name, "QUZ-%.32s", quzHost.c_str());
  std::string quzName = name;
  // Host wshost with -quzid B gives QUZ-wshost-B; without -quzid the name stays QUZ-wshost.
  if (!quzId.empty()) quzName += "-" + quzId;
  return vemsSendFile(file.c_str(), id.c_str(), ownName.c_str(), quzName.c_str(), quzHost.c_str(),
                      logname.c_str(), verbose);
}
