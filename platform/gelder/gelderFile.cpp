/*
 * Tests what a path names, and removes or links files through POSIX calls. The three tests share
 * statInto and differ in whether links are followed and in the type they accept. file_dir_empty
 * and removeTree call each other to descend a tree, while file_link_mk prepares the directories
 * before linking.
 */
#include "gelderFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

bool statInto(const char* path, struct stat* status, bool follow) {
  struct stat local;
  struct stat* s = status ? status : &local;
  return path && (follow ? stat(path, s) : lstat(path, s)) == 0;
}

int removeTree(const std::string& path) {
  struct stat s;
  // lstat reports a link to a directory as a link, so the link is unlinked and its target is not
  // entered.
  if (lstat(path.c_str(), &s) != 0) return -1;
  if (!S_ISDIR(s.st_mode)) return unlink(path.c_str());
  if (file_dir_empty(path.c_str()) != 0) return -1;
  return rmdir(path.c_str());
}

int makeParents(const std::string& path, mode_t mode) {
  // Starting at 1 skips a leading slash: "/a/b/c" creates "/a" and "/a/b" but not the last
  // component.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

}  // namespace

bool file(const char* path, struct stat* status) {
  struct stat local;
  struct stat* s = status ? status : &local;
  return statInto(path, s, true) && S_ISREG(s->st_mode);
}

bool file_link(const char* path, struct stat* status) {
  struct stat local;
  struct stat* s = status ? status : &local;
  return statInto(path, s, false) && S_ISLNK(s->st_mode);
}

bool file_dir(const char* path, struct stat* status) {
  struct stat local;
  struct stat* s = status ? status : &local;
  return statInto(path, s, true) && S_ISDIR(s->st_mode);
}

int file_dir_empty(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return -1;
  int result = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (removeTree(std::string(path) + "/" + entry->d_name) != 0) {
      result = -1;
      break;
    }
  }
  // closedir may change errno, which the caller needs to learn why a removal failed.
  int saved = errno;
  closedir(dir);
  errno = saved;
  return result;
}

int file_link_mk(const char* source, const char* destination, mode_t mode) {
  if (makeParents(destination, mode) != 0) return -1;
  return link(source, destination);
}

int file_rm(const char* path) { return unlink(path); }
