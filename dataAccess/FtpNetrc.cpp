/*
 * Points a curl handle at the user's netrc file, or turns netrc use off when HOME is unset or the
 * file's mode is too open.
 */
#include "FtpNetrc.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "ZelLog.h"

void FtpNetrc::apply(CURL* curl) {
  const char* home = std::getenv("HOME");
  if (!home) {
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    return;
  }
  const std::string path = std::string(home) + "/.netrc";
  struct stat st;
  // When stat fails, as for a missing file, the mode test is skipped and the optional setting
  // below applies. Mode 0640 is refused for its group bit, 0600 passes.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ZEL_LOG_ERROR("%s is accessible by group or others: not using its logins (chmod 600 %s)",
                  path.c_str(), path.c_str());
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    return;
  }
  curl_easy_setopt(curl, CURLOPT_NETRC_FILE, path.c_str());
  curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
}
