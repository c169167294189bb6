// Lists the plain entries of one directory (no hidden names, no subdirectories).
#pragma once

#include <list>
#include <string>

typedef std::string t_fits_file_dir_name;
typedef std::list<std::string> t_fits_file_name_lst;

class CZelFUFilesDiscovery {
 public:
  virtual ~CZelFUFilesDiscovery();

  // A new list of bare entry names, in the directory's own order, that the caller
  // deletes; null (and "Cannot open <path>" on standard output) when the directory
  // cannot be opened.
  t_fits_file_name_lst* discovery(const t_fits_file_dir_name& rDirName) const;
};
