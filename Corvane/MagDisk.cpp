/*
 * Builds a disk record from its name, leaving the other texts empty.
 */
#include "MagDisk.h"

#include <utility>

MagDisk::MagDisk(std::string diskName) : diskName_(std::move(diskName)) {}
