/*
 * Changes environment variables for the length of an object's life and restores them in the
 * destructor. An old value is kept as optional, so a variable that was unset is unset again rather
 * than left empty.
 */
#include "Files.h"
#include "ArcTestHome.h"

#include <cstdlib>
#include <vector>

#include "stcrypt.h"

ArcTestHome::ArcTestHome() {
  if (const char* home = std::getenv("HOME")) oldHome_ = home;
  ::setenv("HOME", dir_.path().c_str(), 1);
}

ArcTestHome::~ArcTestHome() {
  if (oldHome_) {
    ::setenv("HOME", oldHome_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

void ArcTestHome::writeDbrc(const std::string& text) const {
  testsupport::writeFileAtomically(dir_.file(".dbrc"), text, 0600);
}

std::string ArcTestHome::encipher(const std::string& password) {
  std::vector<char> in(password.begin(), password.end());
  in.push_back('\0');
  // Sixteen characters for each started block of 8 input bytes, counting the closing null, plus
  // one for the output's own null: 5 characters need 17, and 8 characters need 33.
  std::vector<char> out(16 * (password.size() / 8 + 1) + 1, '\0');
  stencrypt(in.data(), out.data());
  return out.data();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}
