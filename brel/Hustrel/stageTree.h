// Removal below the media tools' stage directories. Names come from database rows
// that other programs write, so every walk stays below its base: no absolute name,
// no ".." component, and no symbolic link followed (a link is removed itself).
#pragma once

// One path component of [A-Za-z0-9._-], not "." or "..": an MDS directory name.
bool isStageComponent(const char* name);
// A non-empty relative name without a ".." component.
bool staysBelow(const char* name);

// Which entries of a directory an emptying removes.
using EntryFilter = bool (*)(const char* name);

// Removes, recursively, every entry of directory path that filter selects (every
// entry but "." and ".." when filter is null). A missing entry is no failure;
// missingOk also accepts a missing directory. 0, or -1 with errno set.
int stageEmpty(const char* path, EntryFilter filter, bool missingOk);
// Removes the file (or link) rel below base; -1 with errno (EINVAL for a name that
// leaves base).
int stageRemoveFile(const char* base, const char* rel);
// Removes the empty directory rel below base; -1 with errno as rmdir sets it.
int stageRemoveDir(const char* base, const char* rel);
// Removes rel below base with everything in it; -1 with errno.
int stageRemoveTree(const char* base, const char* rel);
