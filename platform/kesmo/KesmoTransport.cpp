/*
 * Carries out one HTTP POST with libcurl and sorts what happened into a KesmoAnswer outcome. The
 * command goes into the path, the parameters into the query and the upload, if any, into the body.
 * While curl runs, onHeader gathers the X-Kesmo-* headers and onBody writes the answer's body,
 * both through one Received local to the call. Each call has its own handle, so threads share only
 * the one-time curl set-up.
 */
#include "KesmoTransport.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "KesmoWire.h"

namespace {

// call_once makes the first exchange do the global set-up while concurrent ones wait for it to
// finish.
void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Received {
  std::map<std::string, std::string> headers;
  std::FILE* body = nullptr;
  bool bodyFailed = false;
};

// curl calls this once per header line, with no terminating null. "X-Kesmo-Error-Code: 0" is
// stored as "x-kesmo-error-code" with value "0"; a repeated name keeps its last value.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
  Received* received = static_cast<Received*>(context);
  const std::string line(data, size * count);
  const std::string::size_type colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string value = line.substr(colon + 1);
    const std::string::size_type first = value.find_first_not_of(" \t");
    const std::string::size_type last = value.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    // Decoding comes after trimming, so blanks that were sent encoded at either end survive.
    if (name.compare(0, 8, "x-kesmo-") == 0) received->headers[name] = KesmoWire::decode(value);
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
  Received* received = static_cast<Received*>(context);
  if (received->body == nullptr) return size * count;  // bodies nobody asked for are dropped
  if (std::fwrite(data, size, count, received->body) != count) {
    received->bodyFailed = true;
    // A count other than the one offered makes curl stop with CURLE_WRITE_ERROR.
    return 0;
  }
  return size * count;
}

// The pairs {a, "x y"} and {b, "1"} give "?a=x%20y&b=1"; without pairs the text is empty. The
// escaped strings are allocated by curl and go back through curl_free.
std::string query(CURL* curl, const KesmoRequest& request) {
  std::string text;
  for (const auto& param : request.params) {
    char* name = curl_easy_escape(curl, param.first.c_str(), static_cast<int>(param.first.size()));
    char* value =
        curl_easy_escape(curl, param.second.c_str(), static_cast<int>(param.second.size()));
    text += (text.empty() ? "?" : "&") + std::string(name) + "=" + value;
    curl_free(name);
    curl_free(value);
  }
  return text;
}

KesmoAnswer failed(KesmoAnswer::Outcome outcome, const std::string& detail) {
  KesmoAnswer answer;
  answer.outcome = outcome;
  answer.detail = detail;
  return answer;
}

}  // namespace

KesmoAnswer kesmoExchange(const KesmoServer& server, float timeout, const KesmoRequest& request) {
  initialiseCurl();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return failed(KesmoAnswer::BROKEN, "cannot create a transfer handle");
  CURL* handle = curl.get();

  std::unique_ptr<std::FILE, FileCloser> upload;
  curl_off_t uploadSize = 0;
  if (!request.uploadPath.empty()) {
    upload.reset(std::fopen(request.uploadPath.c_str(), "rb"));
    // Seeking to the end measures the file, and seeking back makes curl read from its first byte.
    // A file that cannot seek, such as a pipe, fails here.
    if (!upload || std::fseek(upload.get(), 0, SEEK_END) != 0 ||
        (uploadSize = std::ftell(upload.get())) < 0 || std::fseek(upload.get(), 0, SEEK_SET) != 0) {
      return failed(KesmoAnswer::UPLOAD_FAILED, "cannot read " + request.uploadPath);
    }
  }
  Received received;
  std::unique_ptr<std::FILE, FileCloser> body;
  if (!request.bodyFile.empty()) {
    // Opening truncates the file before any connection is made, so a failed exchange can leave it
    // empty or partly written, and each further attempt starts it afresh.
    body.reset(std::fopen(request.bodyFile.c_str(), "wb"));
    if (!body) return failed(KesmoAnswer::BODY_FAILED, "cannot write " + request.bodyFile);
    received.body = body.get();
  }

  const std::string url = "http://" + server.text() + KesmoWire::PATH_PREFIX +
                          std::to_string(request.cmd) + query(handle, request);
  curl_slist* rawHeaders = nullptr;
  // A name with nothing after the colon removes the header; otherwise curl may send Expect:
  // 100-continue for larger bodies and wait before sending them.
  rawHeaders = curl_slist_append(rawHeaders, "Expect:");
  rawHeaders = curl_slist_append(
      rawHeaders,
      (std::string(KesmoWire::CLIENT_HEADER) + ": " + KesmoWire::encode(request.clientId)).c_str());
  if (!request.uploadName.empty()) {
    rawHeaders = curl_slist_append(rawHeaders, (std::string(KesmoWire::FILE_NAME_HEADER) + ": " +
                                                KesmoWire::encode(request.uploadName))
                                                   .c_str());
  }
  const std::string mime = request.mimeType.empty() ? "application/octet-stream" : request.mimeType;
  rawHeaders = curl_slist_append(rawHeaders, ("Content-Type: " + mime).c_str());
  // curl does not copy this list, so it has to outlive curl_easy_perform.
  std::unique_ptr<curl_slist, SlistDeleter> headers(rawHeaders);

  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // several threads call at once
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");  // the archive servers are never behind a proxy
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (upload) {
    // With no read callback set, curl reads the body from this FILE; the size becomes the
    // Content-Length.
    curl_easy_setopt(handle, CURLOPT_READDATA, upload.get());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, uploadSize);
  } else {
    // Without a POSTFIELDS pointer curl would take the body from its read callback, which defaults
    // to stdin.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, 0L);
  }
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &received);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  // The limit covers the whole exchange, connecting included: 2.5 gives 2500 ms.
  if (timeout > 0)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000.0f));

  const CURLcode result = curl_easy_perform(handle);
  if (received.bodyFailed || result == CURLE_WRITE_ERROR) {
    return failed(KesmoAnswer::BODY_FAILED, "cannot write " + request.bodyFile);
  }
  if (result == CURLE_READ_ERROR)
    return failed(KesmoAnswer::UPLOAD_FAILED, "cannot read " + request.uploadPath);
  // With these two results no request was sent, so KesmoCall::run can ask the next server without
  // the work being done twice.
  if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) {
    return failed(KesmoAnswer::UNREACHABLE, server.text() + ": " + curl_easy_strerror(result));
  }
  if (result == CURLE_OPERATION_TIMEDOUT) {
    return failed(KesmoAnswer::TIMEOUT,
                  server.text() + ": no answer within " + std::to_string(timeout) + " s");
  }
  if (result != CURLE_OK)
    return failed(KesmoAnswer::BROKEN, server.text() + ": " + curl_easy_strerror(result));
  long httpCode = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpCode);
  if (httpCode != 200) {
    return failed(KesmoAnswer::BROKEN, server.text() + ": HTTP status " + std::to_string(httpCode));
  }
  // Buffered bytes may fail to reach the file only now, and FileCloser ignores the result of
  // fclose, so a late write error has to be caught here.
  if (body && std::fflush(body.get()) != 0)
    return failed(KesmoAnswer::BODY_FAILED, "cannot write " + request.bodyFile);
  KesmoAnswer answer;
  answer.outcome = KesmoAnswer::ANSWERED;
  answer.headers = received.headers;
  return answer;
}
