// Walks through the boost filesystem operations the system's programs use. Every
// step is checked by an assertion, so the checks must stay in release builds too.
#undef NDEBUG
#include <cassert>

#include <boost/filesystem.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = boost::filesystem;

namespace {

// Each pass leaves a file, a renamed link and a directory, so the final listing has 3 x 10 = 30
// entries.
const int STEP_COUNT = 10;

// The link is made by the system's ln with each path as its own argument, so no
// shell ever reads the paths.
bool makeSymlink(const fs::path& target, const fs::path& link) {
  const pid_t child = ::fork();
  if (child == -1) {
    std::perror("fork");
    return false;
  }
  if (child == 0) {
    ::execlp("ln", "ln", "-s", "--", target.c_str(), link.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. The child then leaves through _exit, so it neither goes on
    // with the parent's work nor writes out buffered output copied by the fork.
    std::perror("ln");
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait; it is then repeated, since status is not filled in until the
  // child is reaped.
  while (::waitpid(child, &status, 0) == -1) {
    if (errno != EINTR) {
      std::perror("waitpid");
      return false;
    }
  }
  // The exit code means something only after a normal exit, so a killed ln counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The stream's destructor closes the file, so the text is written out before the caller looks at
// it.
void writeFile(const fs::path& filePath) {
  std::ofstream out(filePath.string(), std::ios::out | std::ios::trunc);
  out << "0123456789\n";
}

const char* kindOf(const fs::directory_entry& entry) {
  // This test follows links. The links made here point to regular files, so they fall through to
  // the next test.
  if (fs::is_directory(entry.path())) return " [directory]\n";
  if (fs::symbolic_link_exists(entry.path())) return " [symbolic link]\n";
  return " [regular file]\n";
}

int run() {
  const fs::path testPath = fs::initial_path() / "hodwirk";

  std::cout << "Checking if path " << testPath.string() << " exists" << std::endl;
  // A directory left by an earlier run aborts the program here; std::endl has already flushed the
  // line above.
  assert(!fs::exists(testPath));

  std::cout << "Creating directory " << testPath.string() << std::endl;
  fs::create_directory(testPath);
  assert(fs::exists(testPath) && fs::is_directory(testPath));

  for (int i = 0; i < STEP_COUNT; ++i) {
    const std::string number = std::to_string(i);
    const fs::path filePath = testPath / ("testFile" + number);
    const fs::path linkPathSrc = testPath / ("testLinkSrc" + number);
    const fs::path linkPathDst = testPath / ("testLinkDst" + number);
    const fs::path dirPath = testPath / ("testDir" + number);

    std::cout << "Creating file " << filePath.string() << std::endl;
    writeFile(filePath);
    assert(fs::exists(filePath) && !fs::symbolic_link_exists(filePath) &&
           !fs::is_directory(filePath));

    std::cout << "Creating symlink " << linkPathSrc.string() << std::endl;
    // filePath is absolute, so the link still resolves wherever it is moved.
    if (!makeSymlink(filePath, linkPathSrc)) {
      std::cerr << "filesystemExample: could not create the symbolic link " << linkPathSrc.string()
                << std::endl;
      return 1;
    }

    std::cout << "Renaming " << linkPathSrc.string() << " to " << linkPathDst.string() << std::endl;
    fs::rename(linkPathSrc, linkPathDst);
    // exists() follows the link and symbolic_link_exists() does not: together they show that the
    // link itself was moved and still has a target.
    assert(fs::exists(linkPathDst) && fs::symbolic_link_exists(linkPathDst) &&
           !fs::is_directory(linkPathDst));

    std::cout << "Creating directory " << dirPath.string() << std::endl;
    fs::create_directory(dirPath);
    assert(fs::exists(dirPath) && !fs::symbolic_link_exists(dirPath) && fs::is_directory(dirPath));

    std::cout << std::endl;
  }

  // The iteration order is unspecified.
  for (const fs::directory_entry& entry : fs::directory_iterator(testPath)) {
    std::cout << entry.path().filename().string() << kindOf(entry);
  }
  std::cout.flush();
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const fs::filesystem_error& error) {
    // Flushed first so that the progress lines come out before the error.
    std::cout.flush();
    std::cerr << "filesystemExample: " << error.what() << std::endl;
    return 1;
  }
}
