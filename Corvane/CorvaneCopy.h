// Copies one product into its category directory of a package, on this host or by
// FTP upload to the package's host; never overwrites a file that is already there.
#pragma once

#include <set>
#include <string>

#include "RawDataProduct.h"

class CorvaneCopy {
 public:
  // 0 when the directory holding the file path exists or was made (mode 0775).
  static int makeDirectory(const std::string& path);
  // 0 when the file is in place (copied now, before, or already present), else -1.
  // Marks the product copied (FILE_RETRIEVED) with the size of the copy.
  static int copyFile(const std::string& destHost, const std::string& destDir,
                      std::set<RawDataProduct>::iterator product);
};
