#pragma once

#include <set>
#include <string>

struct SimOptions {
  std::string base;
  std::string vault;  // default: base/.vault
  std::string state;  // default: base/.sim
  double poll = 0.5;
  bool once = false;
  std::set<std::string> failKeys;  // global keys (decoded) whose archiving and delivery fail

  // 0: run; 1: help; -1: error (in error).
  int parse(int argc, char** argv, std::string& error);
  static const char* usage();
};
