#pragma once

#include <string>
#include <vector>

struct ServerOptions {
  std::string root;
  std::string bindHost = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::string portFile;
  std::string hostId = "kest1";
  std::string domain = "kest1.main";
  std::string disk = "KEST01";
  std::vector<std::string> refuse;
  std::vector<std::string> delays;  // "ID=SECONDS"
  bool testControl = false;
  std::string requestLog;
  std::string dbServer;
  std::string dbUser;
  std::string dbPasswordFile;
  bool dbSync = false;

  // 0: run; 1: help was asked for; -1: error (in error).
  int parse(int argc, char** argv, std::string& error);
  static const char* usage();
};
