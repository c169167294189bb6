// FTP URLs of a host and a path: each "/"-separated segment is percent-escaped, so a
// name holding "#", "?", ";" or a blank stays one file name on the server.
#pragma once

#include <curl/curl.h>

#include <string>

class FtpUrl {
 public:
  // "ftp://" + host + "/" + path, segments escaped, the slashes kept (an absolute path
  // gives two slashes after the host: a path from the server's root).
  // Empty when escaping failed (no memory).
  static std::string build(CURL* curl, const std::string& host, const std::string& path);
};
