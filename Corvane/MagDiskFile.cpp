/*
 * Builds file copy records from a file id or from a disk and file name.
 */
#include "MagDiskFile.h"

#include <utility>

MagDiskFile::MagDiskFile(std::string fileId) : fileId_(std::move(fileId)) {}

// diskName_ is declared before magDisk_, so the name is copied before it is moved away.
MagDiskFile::MagDiskFile(std::string diskName, std::string fname)
    : diskName_(diskName), fname_(std::move(fname)), magDisk_(std::move(diskName)) {}
