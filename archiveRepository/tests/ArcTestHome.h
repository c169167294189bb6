// A private $HOME with a credentials file whose passwords are enciphered with the
// build's key, for the life of the object.
#pragma once
#include <optional>
#include <string>

#include "TempDir.h"

class ArcTestHome {
 public:
  ArcTestHome();
  ~ArcTestHome();
  ArcTestHome(const ArcTestHome&) = delete;
  ArcTestHome& operator=(const ArcTestHome&) = delete;

  const std::string& path() const { return dir_.path(); }
  void writeDbrc(const std::string& text) const;
  static std::string encipher(const std::string& password);

 private:
  testsupport::TempDir dir_{"arc-home"};
  std::optional<std::string> oldHome_;
};

// Sets or clears an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};
