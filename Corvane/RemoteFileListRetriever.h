// Lists files on an FTP server by name, exact or by prefix, descending into
// directories. Logins come from the user's netrc file.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

class RemoteFileListRetriever {
 public:
  RemoteFileListRetriever();
  ~RemoteFileListRetriever();
  RemoteFileListRetriever(const RemoteFileListRetriever&) = delete;
  RemoteFileListRetriever& operator=(const RemoteFileListRetriever&) = delete;

  // "host:path"; empty without a colon.
  std::vector<std::string> getFilenames(const std::string& remotePath);
  // A path ending in "/" or naming a directory lists everything below it; one ending
  // in "*" the entries beginning with the text before it; a file name that file.
  // Full paths, depth first in listing order; empty when the listing fails.
  std::vector<std::string> getFilenames(const std::string& host, const std::string& path);

  static size_t my_fwrite(void* data, size_t size, size_t count, std::string* buffer);

 private:
  CURL* d_curl;
};
