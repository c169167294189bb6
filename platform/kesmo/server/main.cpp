// kesmoServer: the stand-in archive server (see --help).
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "ArchiveStore.h"
#include "FileRecorder.h"
#include "KesmoHttpServer.h"
#include "ServerOptions.h"
#include "TestControl.h"
#include "recorderFactory.h"

namespace {

// Writes to a temporary file and renames it, so a reader waiting for path does not find it half
// written. The close comes before the test so that a failed flush is noticed as well.
bool writePortFile(const std::string& path, int port) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << "\n";
    out.close();
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  std::string error;
  const int parsed = options.parse(argc, argv, error);
  if (parsed == 1) {
    std::cout << ServerOptions::usage();
    return 0;
  }
  if (parsed < 0) {
    std::cerr << "kesmoServer: " << error << "\n" << ServerOptions::usage();
    // Exit status 2 stands for a faulty command line, 1 for a failure while starting or serving.
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(options.root, ec);
  // This test decides whether the root is usable; ec is there to keep create_directories() from
  // throwing.
  if (!std::filesystem::is_directory(options.root)) {
    std::cerr << "kesmoServer: cannot use " << options.root << " as archive root\n";
    return 1;
  }

  TestControl control;
  for (const std::string& fileId : options.refuse) control.refuse(fileId);
  for (const std::string& delay : options.delays) {
    if (!control.parseDelay(delay)) {
      std::cerr << "kesmoServer: malformed --delay " << delay << "\n";
      return 2;
    }
  }
  ArchiveStore store(options.root);
  // Done before the port is bound, so a requested database sync is complete before requests are
  // served.
  std::unique_ptr<FileRecorder> recorder = makeRecorder(options, store, error);
  if (!recorder) {
    std::cerr << "kesmoServer: " << error << "\n";
    return 1;
  }

  // Signals are taken by one thread with sigwait, so stopping is an ordinary call.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before the server's threads start, as new threads inherit the mask. A thread without
  // it could take the signal, whose default action ends the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  KesmoHttpServer server(options, store, control, *recorder);
  const int port = server.bind();
  if (port <= 0) {
    std::cerr << "kesmoServer: cannot listen on " << options.bindHost << ":" << options.port
              << "\n";
    return 1;
  }
  std::thread stopper([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  std::cout << "kesmoServer " << options.hostId << " listening on " << options.bindHost << ":"
            << port << std::endl;
  if (!options.portFile.empty() && !writePortFile(options.portFile, port)) {
    std::cerr << "kesmoServer: cannot write " << options.portFile << "\n";
    kill(getpid(), SIGTERM);
  }
  const bool served = server.listen();
  // If a signal already ended listening, this one just stays pending, since the mask blocks it.
  // The join must come before server is destroyed, because the stopper uses it.
  kill(getpid(), SIGTERM);  // ends the stopper thread when listening ended by itself
  stopper.join();
  return served ? 0 : 1;
}
