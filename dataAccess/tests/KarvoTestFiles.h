// Small file helpers of the libKarvo tests.
#ifndef KARVO_TEST_FILES_H
#define KARVO_TEST_FILES_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace karvotest {

inline std::string readFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, not an exception, so a missing file and an
  // empty one look the same to the caller.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // A failed open is reported here too: it sets the stream's fail state, and the insertion leaves
  // it set.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A fresh directory, removed with its content at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "karvotest-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and path_ is
    // taken only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Gives the owner full rights again in case a test took them away, since removal needs them.
    // The error_code overloads report failures without throwing from the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace karvotest

#endif
