/*
 * Runs the archive server binary as a child process, so that tests talk to a real server over
 * loopback. The constructor creates the tree, starts the child on port 0 and waits until the
 * chosen port can be read from a file; the address and the control requests depend on that port.
 * Files are put straight into the tree on disk, while refusals, bad files and delays are set over
 * HTTP in the running server. The request log is read back from the file the child writes.
 */
#include "KesmoServerProcess.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Files.h"
#include "WaitFor.h"

namespace fs = std::filesystem;

std::string KesmoServerProcess::serverBinary() { return KESMO_SERVER_BIN; }

KesmoServerProcess::KesmoServerProcess(const std::vector<std::string>& extraOptions) {
  root_ = dir_.file("archive");
  fs::create_directories(root_);
  const std::string portFile = dir_.file("port");
  std::vector<std::string> args{serverBinary(),
                                "--root",
                                root_,
                                "--port",
                                "0",
                                "--port-file",
                                portFile,
                                "--test-control",
                                "--request-log",
                                dir_.file("requests.log")};
  // The caller's options come last, so they can repeat a default, as KesmoDbRecordTest does with a
  // second --root.
  args.insert(args.end(), extraOptions.begin(), extraOptions.end());
  testsupport::ChildProcess::Options options;
  options.outputPath = dir_.file("server.out");
  server_ = std::make_unique<testsupport::ChildProcess>(args, options);
  // The wait ends when a port can be read or when the child has exited, so success here does not
  // yet mean that the server is up; the port is checked again below. The file is reopened on each
  // try because it may not exist at first.
  const bool up = testsupport::waitFor(
      [&] {
        std::ifstream in(portFile);
        return (in >> port_ && port_ > 0) || !server_->running();
      },
      std::chrono::seconds(5));
  if (up && port_ > 0) return;
  // Noted before stop(), which drops server_. A constructor that throws gets no destructor call,
  // so the child is stopped here.
  const bool ended = !server_->running();
  stop();
  if (ended)
    throw std::runtime_error("kesmoServer ended at start-up: " +
                             testsupport::readFile(options.outputPath));
  throw std::runtime_error("kesmoServer did not come up");
}

KesmoServerProcess::~KesmoServerProcess() { stop(); }

// Dropping server_ makes a second call do nothing, so a test may stop the server early and leave
// the destructor to run as usual.
void KesmoServerProcess::stop() {
  if (server_) server_->stop(5000);
  server_.reset();
}

std::string KesmoServerProcess::addFile(const std::string& diskId, const std::string& fileId,
                                        int version, const std::string& name,
                                        const std::string& content) const {
  const fs::path dir = fs::path(root_) / diskId / fileId / std::to_string(version);
  fs::create_directories(dir);
  const fs::path path = dir / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so the check after it also catches a write that fails only at that
  // point.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

void KesmoServerProcess::control(const std::string& query) const {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) throw std::runtime_error("curl_easy_init failed");
  const std::string url = "http://" + address() + "/control?" + query;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps proxy settings in the environment from diverting a loopback request.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // An empty body turns the request into a POST.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  // Discards the response, which libcurl would otherwise print to standard output. Returning the
  // full size tells it that all was consumed, and the plus sign makes the lambda a plain function
  // pointer, as a variadic call needs.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION,
      +[](char*, size_t size, size_t count, void*) { return size * count; });
  const CURLcode result = curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_cleanup(curl);
  // An HTTP error status does not make curl_easy_perform fail, so the code is checked separately.
  if (result != CURLE_OK || code != 200)
    throw std::runtime_error("control request " + query + " failed");
}

void KesmoServerProcess::refuse(const std::string& fileId) const { control("refuse=" + fileId); }

void KesmoServerProcess::markBad(const std::string& fileId) const { control("bad=" + fileId); }

void KesmoServerProcess::delay(const std::string& fileId, double seconds) const {
  // The inner equals sign is sent encoded, so that it stays part of the value: ABC with 1.5
  // seconds becomes "delay=ABC%3D1.500000".
  control("delay=" + fileId + "%3D" + std::to_string(seconds));
}

void KesmoServerProcess::clear() const { control("clear=1"); }

std::vector<std::string> KesmoServerProcess::requests() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_.file("requests.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Binding to port 0 lets the system choose a free port, and getsockname reads back which one. The
// socket never listens and is closed before the number is returned.
int KesmoServerProcess::unusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot find a free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}
