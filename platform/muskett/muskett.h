// The removable-volume probe. A mounted volume is recognised by the marker file
// ".mfs_label" at its root, written when the medium is made:
//   label=<volume label, at most 32 characters>
//   created=<YYYY/MM/DD HH:MM:SS, local time>
//   filesystem=<file-system name, e.g. iso9660, udf, ufs; at most 10 characters>
// Lines may come in any order; other lines are ignored.
#pragma once

#include <ctime>

constexpr const char* MFS_MARKER_NAME = ".mfs_label";

// Finds the marker of the volume holding path (the nearest ancestor directory, path
// itself included, that has one). 0 with label (33 bytes), *created and fileSystem
// (11 bytes) filled; non-zero with the reason in mfs_get_message() otherwise.
int mfs_check_mnt(const char* path, char* label, time_t* created, char* fileSystem);
const char* mfs_get_message();
