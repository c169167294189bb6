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
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string makeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "kesmotest-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

std::string KesmoServerProcess::serverBinary() { return KESMO_SERVER_BIN; }

KesmoServerProcess::KesmoServerProcess(const std::vector<std::string>& extraOptions) {
  dir_ = makeTempDir();
  root_ = dir_ + "/archive";
  fs::create_directories(root_);
  const std::string portFile = dir_ + "/port";
  std::vector<std::string> args{serverBinary(),
                                "--root",
                                root_,
                                "--port",
                                "0",
                                "--port-file",
                                portFile,
                                "--test-control",
                                "--request-log",
                                dir_ + "/requests.log"};
  args.insert(args.end(), extraOptions.begin(), extraOptions.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string output = dir_ + "/server.out";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (std::freopen(output.c_str(), "w", stdout) == nullptr ||
        ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0)
      _exit(126);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(portFile);
    if (in >> port_ && port_ > 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream log(output);
      const std::string text((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
      fs::remove_all(dir_);
      throw std::runtime_error("kesmoServer ended at start-up: " + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  fs::remove_all(dir_);
  throw std::runtime_error("kesmoServer did not come up");
}

KesmoServerProcess::~KesmoServerProcess() {
  stop();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void KesmoServerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string KesmoServerProcess::addFile(const std::string& diskId, const std::string& fileId,
                                        int version, const std::string& name,
                                        const std::string& content) const {
  const fs::path dir = fs::path(root_) / diskId / fileId / std::to_string(version);
  fs::create_directories(dir);
  const fs::path path = dir / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

void KesmoServerProcess::control(const std::string& query) const {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) throw std::runtime_error("curl_easy_init failed");
  const std::string url = "http://" + address() + "/control?" + query;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION,
      +[](char*, size_t size, size_t count, void*) { return size * count; });
  const CURLcode result = curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK || code != 200)
    throw std::runtime_error("control request " + query + " failed");
}

void KesmoServerProcess::refuse(const std::string& fileId) const { control("refuse=" + fileId); }

void KesmoServerProcess::delay(const std::string& fileId, double seconds) const {
  control("delay=" + fileId + "%3D" + std::to_string(seconds));
}

void KesmoServerProcess::clear() const { control("clear=1"); }

std::vector<std::string> KesmoServerProcess::requests() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_ + "/requests.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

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
