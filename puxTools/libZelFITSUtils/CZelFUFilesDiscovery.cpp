#include "CZelFUFilesDiscovery.h"

#include <dirent.h>

#include <iostream>
#include <memory>

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// Tested as rDirName/name, so subdirectories are recognised wherever the process runs;
// an entry that cannot be examined counts as a file.
bool isDirectory(const t_fits_file_dir_name& rDirName, const std::string& name) {
  return Dir(::opendir((rDirName + "/" + name).c_str())) != nullptr;
}

}  // namespace

CZelFUFilesDiscovery::~CZelFUFilesDiscovery() {}

t_fits_file_name_lst* CZelFUFilesDiscovery::discovery(const t_fits_file_dir_name& rDirName) const {
  Dir dir(::opendir(rDirName.c_str()));
  if (!dir) {
    std::cout << "Cannot open " << rDirName << std::endl;
    return nullptr;
  }
  std::unique_ptr<t_fits_file_name_lst> names(new t_fits_file_name_lst);
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_ino == 0 || entry->d_name[0] == '.') continue;
    if (isDirectory(rDirName, entry->d_name)) continue;
    names->push_back(entry->d_name);
  }
  return names.release();
}
