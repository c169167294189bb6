/*
 * The result is built in a growing string in one pass from left to right and copied to the
 * caller's buffer only after the last check, so resolved is not written on failure. Variable names
 * go through one helper, which appends the value or reports the variable as undefined.
 */
#include "vrmPath.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The cast matters because isalnum is undefined for negative char values.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool appendVariable(const std::string& name, std::string& out, vrmERROR* error) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    if (error)
      errAdd(error, "vrm", "vrmResolvePath", "environment variable %s not defined", name.c_str());
    return false;
  }
  // The value is appended as it is and not scanned again, so a "$" inside it stays.
  out += value;
  return true;
}

}  // namespace

vrmCOMPL_STAT vrmResolvePath(const char* path, char* resolved, size_t size, vrmERROR* error) {
  if (path == nullptr || resolved == nullptr) {
    if (error) errAdd(error, "vrm", "vrmResolvePath", "vrmResolvePath: null argument");
    return vrmFAILURE;
  }
  std::string out;
  const char* p = path;
  // A form such as "~name/x" does not match and passes through unchanged.
  if (p[0] == '~' && (p[1] == '\0' || p[1] == '/')) {
    if (!appendVariable("HOME", out, error)) return vrmFAILURE;
    ++p;
  }
  while (*p != '\0') {
    if (*p != '$') {
      out += *p++;
      continue;
    }
    ++p;
    std::string name;
    if (*p == '{') {
      const char* close = std::strchr(p, '}');
      if (close == nullptr) {
        if (error) errAdd(error, "vrm", "vrmResolvePath", "unclosed ${ in path %s", path);
        return vrmFAILURE;
      }
      name.assign(p + 1, close);
      p = close + 1;
    } else {
      while (isNameChar(*p)) name += *p++;
      if (name.empty()) {  // a lone "$" stands for itself
        out += '$';
        continue;
      }
    }
    if (!appendVariable(name, out, error)) return vrmFAILURE;
  }
  // The added one is the terminating zero: a result of 4 characters needs size 5.
  if (out.size() + 1 > size) {
    if (error) errAdd(error, "vrm", "vrmResolvePath", "resolved path of %s too long", path);
    return vrmFAILURE;
  }
  std::memcpy(resolved, out.c_str(), out.size() + 1);
  return vrmSUCCESS;
}
