/*
 * Holds a path as a list of parts, the last being the file name, plus a separate extension, and
 * joins them when a name is needed. The setters change only the object; the remaining operations
 * work on the disk using the joined name, and report failure as -1. Two flags from the constructor
 * decide whether rename may overwrite and whether missing parent directories are created.
 */
#include "FileIO.h"

#include <fnmatch.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <fstream>
#include <iterator>

namespace fs = boost::filesystem;

FileIO::FileIO(const std::string& name, bool createParents, bool replace)
    : createParents_(createParents), replace_(replace) {
  if (!name.empty()) appendSplit(name);
}

// Splits at the last slash only: "a/b/c" gives "a/b" and "c", and "/x" gives an empty part and
// "x".
void FileIO::appendSplit(const std::string& text) {
  const std::string::size_type slash = text.rfind('/');
  if (slash == std::string::npos) {
    parts_.push_back(text);
    return;
  }
  parts_.push_back(text.substr(0, slash));
  parts_.push_back(text.substr(slash + 1));
}

std::string FileIO::join(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // An empty first part still gets its slash, so "" and "x" join to "/x"; a part that already
    // ends in a slash gets no second one.
    if (i > 0 && (joined.empty() || joined.back() != '/')) joined += '/';
    joined += parts[i];
  }
  return joined;
}

FileIO& FileIO::addPath(const std::string& part) {
  appendSplit(part);
  return *this;
}

FileIO& FileIO::setFileName(const std::string& name) {
  // A name with a slash replaces the whole path; a plain one replaces the last part, so "a/b" with
  // "f" becomes "a/f".
  if (name.find('/') != std::string::npos) {
    parts_.clear();
    appendSplit(name);
  } else if (parts_.empty()) {
    parts_.push_back(name);
  } else {
    parts_.back() = name;
  }
  return *this;
}

FileIO& FileIO::setExtension(const std::string& extension) {
  extension_ = extension;
  return *this;
}

std::string FileIO::getCompleteName() const {
  std::string name = join(parts_);
  if (!extension_.empty()) name += "." + extension_;
  return name;
}

std::string FileIO::getDirName() const {
  if (parts_.size() < 2) return ".";
  const std::string dir = join(std::vector<std::string>(parts_.begin(), parts_.end() - 1));
  // An empty result comes from a file directly under the root, such as "/x".
  return dir.empty() ? "/" : dir;
}

std::string FileIO::getFileName() const {
  std::string name = parts_.empty() ? std::string() : parts_.back();
  if (!extension_.empty()) name += "." + extension_;
  return name;
}

bool FileIO::exists() const {
  boost::system::error_code ec;
  return fs::exists(fs::path(getCompleteName()), ec);
}

// Only the file name, extension included, acts as a pattern; the directory is taken literally.
// Matches are appended to out, and the return value counts those added.
int FileIO::match(std::vector<std::string>& out, int max) const {
  const std::string pattern = getFileName();
  std::vector<std::string> names;
  boost::system::error_code ec;
  fs::directory_iterator it(fs::path(getDirName()), ec);
  if (ec) return -1;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return -1;
    const std::string name = it->path().filename().string();
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) names.push_back(name);
  }
  // Sorted before the cut, so max keeps the first names in order and not whichever the directory
  // listed first.
  std::sort(names.begin(), names.end());
  if (max < 0) max = 0;
  if (names.size() > static_cast<std::size_t>(max)) names.resize(max);

  // The results keep the caller's spelling of the directory: the pattern "f*" yields "f1", not
  // "./f1".
  std::vector<std::string> spelt(parts_.begin(), parts_.end());
  for (const std::string& name : names) {
    if (spelt.empty()) {
      out.push_back(name);
      continue;
    }
    spelt.back() = name;
    out.push_back(join(spelt));
  }
  return static_cast<int>(names.size());
}

int FileIO::load(std::stringstream& out) const {
  std::ifstream in(getCompleteName(), std::ios::binary);
  if (!in) return -1;
  // Read completely before out is touched, so a failed load adds nothing to it.
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return -1;
  out << content;
  return 0;
}

int FileIO::rename(const std::string& newName) {
  boost::system::error_code ec;
  const fs::path target(newName);
  if (!replace_ && fs::exists(target, ec)) return -1;
  fs::rename(fs::path(getCompleteName()), target, ec);
  if (ec) return -1;
  // The object now follows the renamed file. The extension is cleared because newName already
  // holds the full name; after a failure the object is unchanged.
  parts_.clear();
  extension_.clear();
  appendSplit(newName);
  return 0;
}

int FileIO::remove(bool recursive) {
  boost::system::error_code ec;
  const fs::path path(getCompleteName());
  if (recursive) {
    const boost::uintmax_t removed = fs::remove_all(path, ec);
    // A count of 0 means there was nothing to remove, which is reported as a failure, as in the
    // plain case below.
    return (ec || removed == 0) ? -1 : 0;
  }
  const bool removed = fs::remove(path, ec);
  return (ec || !removed) ? -1 : 0;
}

int FileIO::checkCreateDir(const std::string& dir) const {
  const fs::path path(dir.empty() ? getCompleteName() : dir);
  boost::system::error_code ec;
  if (fs::is_directory(path, ec)) return 0;
  if (createParents_) {
    fs::create_directories(path, ec);
  } else {
    fs::create_directory(path, ec);
  }
  // The directory's presence decides, so one created meanwhile by another process counts as
  // success.
  return fs::is_directory(path, ec) ? 0 : -1;
}
