// Files the media and volume tools write under a fixed name in their working
// directory: their logs.
#pragma once

#include <cstdio>

// Opens name for writing, appending or truncated, created with mode 0644 when it does
// not exist; never through a symbolic link, which another user may have planted under
// the name. Null, errno set, when it cannot be opened.
FILE* openToolFile(const char* name, bool append);
