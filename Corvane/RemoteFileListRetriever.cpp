/*
 * Lists a path by fetching the listing of its parent directory over FTP and keeping the lines
 * whose name fits, with a recursive call for each directory kept. One curl handle serves all
 * calls, so an object must not be used by two threads at once. Recursion can share the handle
 * because a level's transfer is complete, in its own buffer, before the next begins.
 */
#include "RemoteFileListRetriever.h"

#include "FtpNetrc.h"
#include "FtpUrl.h"

namespace {

// Consecutive blanks give empty pieces, and an empty line gives one, so back() is valid on the
// result.
std::vector<std::string> piecesOf(const std::string& line) {
  std::vector<std::string> pieces(1);
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// A name with a control character (a line end the server sent, an escape) names no
// file that the packer could store or pass on safely.
bool hasControlCharacter(const std::string& name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

RemoteFileListRetriever::RemoteFileListRetriever() : d_curl(curl_easy_init()) {}

RemoteFileListRetriever::~RemoteFileListRetriever() {
  if (d_curl) curl_easy_cleanup(d_curl);
}

// libcurl may deliver a listing in several parts, hence the append. Returning fewer bytes than
// were offered, as for a null buffer, makes it abort the transfer.
size_t RemoteFileListRetriever::my_fwrite(void* data, size_t size, size_t count,
                                          std::string* buffer) {
  if (!buffer) return 0;
  buffer->append(static_cast<const char*>(data), size * count);
  return size * count;
}

std::vector<std::string> RemoteFileListRetriever::getFilenames(const std::string& remotePath) {
  // Only the first colon separates; later ones, as in a time, stay in the path.
  const size_t colon = remotePath.find(':');
  if (colon == std::string::npos) return {};
  return getFilenames(remotePath.substr(0, colon), remotePath.substr(colon + 1));
}

std::vector<std::string> RemoteFileListRetriever::getFilenames(const std::string& host,
                                                               const std::string& path) {
  std::string wanted = path;
  if (!wanted.empty() && wanted.back() == '/') wanted.pop_back();
  bool prefix = false;
  if (!wanted.empty() && wanted.back() == '*') {
    wanted.pop_back();
    prefix = true;
  }
  const size_t slash = wanted.rfind('/');
  const std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
  const std::string dir = slash == std::string::npos ? std::string() : wanted.substr(0, slash);

  std::vector<std::string> files;
  if (!d_curl) return files;
  std::string buffer;
  const std::string url = FtpUrl::build(d_curl, host, dir + "/");
  if (url.empty()) return files;
  curl_easy_setopt(d_curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(d_curl, CURLOPT_WRITEFUNCTION, &RemoteFileListRetriever::my_fwrite);
  curl_easy_setopt(d_curl, CURLOPT_WRITEDATA, &buffer);
  curl_easy_setopt(d_curl, CURLOPT_VERBOSE, 0L);
  FtpNetrc::apply(d_curl);
  const CURLcode res = curl_easy_perform(d_curl);
  // The handle outlives this call, so it must not keep a pointer to the local buffer.
  curl_easy_setopt(d_curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  if (res != CURLE_OK) return files;

  size_t start = 0;
  while (start < buffer.size()) {
    size_t end = buffer.find('\n', start);
    if (end == std::string::npos) end = buffer.size();
    const std::string line = buffer.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::string entry = piecesOf(line).back();
    const bool taken = entry == name || (prefix && entry.compare(0, name.size(), name) == 0);
    if (!taken || hasControlCharacter(entry)) continue;
    const std::string full = dir.empty() ? entry : dir + "/" + entry;
    if (line[0] == 'd') {
      // Following these would recurse without end.
      if (entry == "." || entry == "..") continue;
      const std::vector<std::string> below = getFilenames(host, full + "/*");
      files.insert(files.end(), below.begin(), below.end());
    } else {
      files.push_back(full);
    }
  }
  return files;
}
