/*
 * Holds a file's path, category and state, and derives an id from the path.
 */
#include "ABFile.h"

ABFile::ABFile() : fileState(FILE_UNDEFINED), isReal(true) {}

ABFile::ABFile(const boost::filesystem::path& filePath, const std::string& category, bool isReal)
    : fileState(FILE_UNDEFINED), filePath(filePath), category(category), isReal(isReal) {}

std::string ABFile::getFileID() const {
  // By hand rather than boost's stem(): ".fits" must give an empty id.
  const std::string path = filePath.string();
  const std::string::size_type slash = path.rfind('/');
  const std::string leaf = (slash == std::string::npos) ? path : path.substr(slash + 1);
  // Only the last dot counts: /in/a.b.fits gives a.b. A dot in a directory name plays no part,
  // because the leaf was cut off first.
  const std::string::size_type dot = leaf.rfind('.');
  return (dot == std::string::npos) ? leaf : leaf.substr(0, dot);
}
