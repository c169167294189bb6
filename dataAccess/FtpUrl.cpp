/*
 * Builds an FTP URL by walking the path from slash to slash and escaping only the text between.
 */
#include "FtpUrl.h"

std::string FtpUrl::build(CURL* curl, const std::string& host, const std::string& path) {
  std::string url = "ftp://" + host + "/";
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string segment =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Empty segments add nothing but their slash: host "h" and path "/a b" give "h//a%20b" after
    // the scheme.
    if (!segment.empty()) {
      char* escaped = curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()));
      if (!escaped) return std::string();
      url += escaped;
      curl_free(escaped);
    }
    if (slash == std::string::npos) break;
    url += '/';
    start = slash + 1;
  }
  return url;
}
