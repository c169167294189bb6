#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

// Availability of a file named by an association block; the values are fixed.
enum ABFileState {
  FILE_UNDEFINED = 0,   // as parsed
  FILE_REQUESTED = 1,   // a raw frame requested from the archive
  FILE_DEPENDS_AB = 2,  // a calibration file that another block must produce first
  FILE_AVAILABLE = 3    // present on disk
};

// One raw frame or master-calibration file named by an association block.
class ABFile {
 public:
  ABFile();
  ABFile(const boost::filesystem::path& filePath, const std::string& category, bool isReal);

  const boost::filesystem::path& getFilePath() const { return filePath; }
  // The last component without its last extension: the archive file id under which a
  // missing raw frame is requested ("X.2008-01-01T00:00:00.000.fits" gives
  // "X.2008-01-01T00:00:00.000", "raw" gives "raw", ".fits" gives "").
  std::string getFileID() const;
  const std::string& getCategory() const { return category; }
  bool isVirtual() const { return !isReal; }

  ABFileState fileState;
  boost::filesystem::path filePath;
  std::string category;
  bool isReal;  // false only for an "MCALIB VIRTUAL" entry: another block produces it
};
