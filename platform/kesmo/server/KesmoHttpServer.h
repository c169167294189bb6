#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "ArchiveStore.h"
#include "FileRecorder.h"
#include "ServerOptions.h"
#include "TestControl.h"

// What the server answers to one command.
struct KesmoReply {
  int code = 0;
  std::string subState;
  std::string message;
  std::string fileName;  // of a retrieved file
  std::string bodyPath;  // a retrieved file's content
  std::vector<std::string> lines;
};

class KesmoHttpServer {
 public:
  KesmoHttpServer(const ServerOptions& options, ArchiveStore& store, TestControl& control,
                  FileRecorder& recorder);

  // The port bound, or -1.
  int bind();
  // Serves until stop(); false when serving failed.
  bool listen();
  void stop();

 private:
  void handle(const httplib::Request& request, httplib::Response& response);
  void control(const httplib::Request& request, httplib::Response& response);
  KesmoReply dispatch(int cmd, const httplib::Request& request);
  KesmoReply retrieve(const httplib::Request& request);
  KesmoReply status(const httplib::Request& request);
  KesmoReply archive(const httplib::Request& request);
  KesmoReply restore(const httplib::Request& request);
  // Refusal and delay a test set for the file; true when the request may go on.
  bool admitted(const std::string& fileId, KesmoReply& reply);
  KesmoReply keep(const std::string& diskId, const std::string& fileId, int version,
                  const std::string& fileName, const std::string& content, const char* what);
  void logRequest(int cmd, const httplib::Request& request);

  const ServerOptions& options_;
  ArchiveStore& store_;
  TestControl& control_;
  FileRecorder& recorder_;
  httplib::Server server_;
  std::mutex logMutex_;
};
