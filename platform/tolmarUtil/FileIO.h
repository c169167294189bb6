#pragma once

#include <sstream>
#include <string>
#include <vector>

// A path built from components, with an optional extension held apart from the
// last component's name, and the few file operations the archive-system code needs.
//
// Components are joined with one "/" between them, so an empty first component
// makes the path absolute ("" then "x" is "/x"), the way callers join strings with
// "/". Every text handed in is split at its last "/" into a directory part and a
// last component, so setFileName always replaces just the file name.
class FileIO {
 public:
  // name: empty, or a path whose last component becomes the file name.
  // createParents: checkCreateDir also creates missing parent directories.
  // replace: rename may replace an existing file of the new name.
  FileIO(const std::string& name, bool createParents, bool replace);

  // Appends one component (the previous last component becomes a directory).
  FileIO& addPath(const std::string& part);
  // Replaces the last component's name; a text holding "/" replaces the whole path.
  // A set extension is kept.
  FileIO& setFileName(const std::string& name);
  // Sets the extension written after the name and a "."; it never touches dots that
  // are part of the name itself (setExtension("ERR") on "a.req" names "a.req.ERR").
  FileIO& setExtension(const std::string& extension);

  std::string getCompleteName() const;
  // The path without its last component ("." when there is none).
  std::string getDirName() const;
  // The last component with its extension.
  std::string getFileName() const;

  bool exists() const;

  // Treats the last component as a shell wildcard pattern (fnmatch, so "*" also
  // matches names beginning with a dot) and appends the matching entries of the
  // directory to out, sorted by name, at most max of them, each spelt as the path's
  // directory, "/" and the entry name. Returns the number appended, or -1 when the
  // directory cannot be read (out unchanged).
  int match(std::vector<std::string>& out, int max) const;

  // Appends the whole file to out. 0, or -1 when it cannot be read.
  int load(std::stringstream& out) const;

  // Renames the file; on success the object names the new path (extension cleared).
  // 0 or -1.
  int rename(const std::string& newName);

  // Deletes the file or empty directory; recursive also deletes a directory with its
  // content. 0 when something was removed, -1 otherwise.
  int remove(bool recursive);

  // Creates dir (the object's whole path when dir is empty) as a directory when it
  // does not exist. 0 when it exists as a directory afterwards, -1 otherwise.
  int checkCreateDir(const std::string& dir = std::string()) const;

 private:
  void appendSplit(const std::string& text);
  static std::string join(const std::vector<std::string>& parts);

  std::vector<std::string> parts_;  // directory parts, then the last component
  std::string extension_;
  bool createParents_;
  bool replace_;
};
