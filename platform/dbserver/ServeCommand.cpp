// dbserver serve: the TDS listener over an initialised data directory.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "Authenticator.h"
#include "CommandLine.h"
#include "Commands.h"
#include "FileDescriptor.h"
#include "LoginFile.h"
#include "TdsServer.h"
#include "engine/Engine.h"

namespace dbs::tds {

namespace {
// The signal handler's only way to the server; set while serve() runs.
TdsServer* g_server = nullptr;

// Only stop() runs in signal context, and it just writes one byte to a pipe. The shutdown itself
// happens later, on the thread inside run().
extern "C" void onStopSignal(int) {
  if (g_server) g_server->stop();
}

void installSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // With SIGPIPE ignored, a write to a socket the client has closed fails with EPIPE in that one
  // session. By default the signal would end the whole process.
  signal(SIGPIPE, SIG_IGN);
}

// Written under a temporary name and renamed: whoever waits for the file never
// reads half a number.
void writePortFile(const std::string& path, int port) {
  // The process id keeps two processes that write to the same path from sharing a temporary file.
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  std::string text = std::to_string(port) + "\n";
  {
    // The braces end the descriptor's life before the rename. A short write counts as a failure,
    // so a truncated number is never renamed into place.
    FileDescriptor fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid() ||
        ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot rename " + tmp + " to " + path + ": " + std::strerror(errno));
}

int parsePort(const std::string& text) {
  char* end = nullptr;
  long port = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, because strtol reads it as 0 and leaves end at the terminator.
  // For 80x, end stops at the x and the text is refused. A number too large for long comes back as
  // LONG_MAX and fails the range test.
  if (text.empty() || *end || port < 0 || port > 65535)
    throw UsageError("--port must be 0 to 65535");
  return static_cast<int>(port);
}

// The option's name serves only the error message. The ceiling of one hour also keeps the cast to
// int within range.
int parseMilliseconds(const std::string& option, const std::string& text) {
  char* end = nullptr;
  long ms = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || ms < 0 || ms > 3600000)
    throw UsageError("--" + option + " must be 0 to 3600000 ms");
  return static_cast<int>(ms);
}
}  // namespace

int serveCommand(int argc, char** argv) {
  CommandLine cl(argc, argv,
                 {"data", "logins", "host", "port", "port-file", "name", "busy-timeout",
                  "login-timeout", "result-memory"},
                 {"test-hooks", "exit-with-stdin"});
  if (!cl.positional().empty()) throw UsageError("unexpected argument " + cl.positional().front());
  std::string data = cl.required("data");
  std::string loginsPath = cl.required("logins");
  TdsServer::Settings settings;
  settings.host = cl.value("host", settings.host);
  settings.port = parsePort(cl.value("port", "0"));
  settings.serverName = cl.value("name", settings.serverName);
  // A timeout of 0 is accepted but raised to 1 ms. Without the option the default in Settings
  // stays.
  if (cl.has("login-timeout"))
    settings.loginTimeoutMs =
        std::max(1, parseMilliseconds("login-timeout", cl.value("login-timeout")));
  if (cl.has("exit-with-stdin")) settings.lifelineFd = STDIN_FILENO;
  std::string portFile = cl.value("port-file");

  if (!std::filesystem::exists(std::filesystem::path(data) / "store.db")) {
    std::fprintf(
        stderr,
        "dbserver serve: %s is not a data directory; create it with: dbserver init --data %s\n",
        data.c_str(), data.c_str());
    return 1;
  }
  LoginFile::checkOwnerOnly(loginsPath);
  Authenticator auth(LoginFile::load(loginsPath));

  std::unique_ptr<Engine> engine = Engine::open(data);
  engine->setServerName(settings.serverName);
  if (cl.has("busy-timeout"))
    engine->setBusyTimeout(parseMilliseconds("busy-timeout", cl.value("busy-timeout")));
  if (cl.has("result-memory")) {
    const std::string text = cl.value("result-memory");
    char* end = nullptr;
    long mib = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || mib < 1 || mib > 65536)
      throw UsageError("--result-memory must be 1 to 65536 MiB");
    // The shift turns MiB into bytes: 64 becomes 67108864.
    engine->setResultMemoryLimit(static_cast<size_t>(mib) << 20);
  }
  {
    // The server is listening once constructed. The block destroys it before engine and auth,
    // which its sessions use by reference, and before the final message is printed.
    TdsServer server(*engine, auth, settings);
    if (cl.has("test-hooks")) {
      engine->enableTestHooks(true);
      engine->setKillHandler([&server](int spid) { return server.kill(spid); });
    }
    // Set before the handlers are installed, so the first signal finds the server. A signal that
    // comes before run() is not lost, as its byte waits in the pipe.
    g_server = &server;
    installSignalHandlers();
    // Written only when the socket listens, so whoever reads the number can connect at once. With
    // --port 0 this is the port the kernel chose.
    if (!portFile.empty()) writePortFile(portFile, server.port());
    std::printf("dbserver: %s serving %s on %s:%d\n", settings.serverName.c_str(), data.c_str(),
                settings.host.c_str(), server.port());
    // Standard output is block-buffered when it is a pipe, so without the flush a waiting parent
    // would not see the line.
    std::fflush(stdout);
    server.run();
    // A late signal now finds null and does nothing. The kill handler is cleared next because its
    // lambda refers to the server about to be destroyed.
    g_server = nullptr;
    engine->setKillHandler(nullptr);
  }
  std::printf("dbserver: %s stopped\n", settings.serverName.c_str());
  return 0;
}

}  // namespace dbs::tds
