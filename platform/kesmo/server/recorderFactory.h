#pragma once

#include <memory>
#include <string>

#include "ArchiveStore.h"
#include "FileRecorder.h"
#include "ServerOptions.h"

// The recorder the options ask for: none without a database login, else one that
// writes the archive file tables (and, with --db-sync, records the tree first).
// Null with a reason when the database cannot be used.
std::unique_ptr<FileRecorder> makeRecorder(const ServerOptions& options, const ArchiveStore& store,
                                           std::string& error);
