// Which netrc file the FTP transfers may use: $HOME/.netrc, unless other users can
// read it (then it is ignored and an ERROR names the file and the fix, as ftp clients
// refuse such a file).
#pragma once

#include <curl/curl.h>

class FtpNetrc {
 public:
  // Sets CURLOPT_NETRC (optional, or ignored for an exposed file) and the file name.
  static void apply(CURL* curl);
};
