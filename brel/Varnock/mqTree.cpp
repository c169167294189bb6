/*
 * Holds a request's files as a directory tree measured in media blocks, from which units are
 * filled. fileAdd follows a file's name downwards, creating directories as needed, and each
 * ancestor takes on the size and overhead as the recursion returns. processTreeInit then sorts a
 * node once by the options in globals. As files leave for a unit, processTreeUpdate and pruneTree
 * mark, discount and remove directories, but neither lowers the data sizes, so the caller must do
 * that before processTreeUpdate. The tree owns its nodes and lists, while the file records belong
 * to someone else.
 */
#include "mqTree.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "toolGlobals.h"

namespace {

// Sizes are sums and differences of unrounded block counts: what is left of an
// emptied directory may be a rounding residue rather than 0.
constexpr double EMPTY_BLOCKS = 1e-6;

bool on(int option) { return option != 0; }

// With both orders on, amfDayNotified is compared, so files of equal day tie on date and the size
// decides between them. Otherwise the date is amfDateNotified, which addFile has set to the
// modification time.
time_t orderingDate(const AM_FILE* f) {
  return on(globals.gCheckDate) && on(globals.gCheckSize) ? f->amfDayNotified : f->amfDateNotified;
}

int memoryError() {
  formatMessage(-11);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -11;
}

const TREE_INFO* treeAt(const EPTR* list, int i) {
  return static_cast<const TREE_INFO*>(list->e_pointer[i]);
}

// The search passes the element first and the name second, the reverse of treeNameCompare, hence
// the minus sign.
int byName(const void* element, const void* name) {
  return -treeNameCompare(static_cast<const char*>(name), static_cast<const TREE_INFO*>(element));
}

// The root's path already ends in a slash, so none is added there: "/" and "a" give "/a", then "b"
// gives "/a/b".
std::string childPath(const TREE_INFO* parent, const char* name) {
  std::string path = parent->tiGenPath;
  if (path != "/") path += "/";
  return path + name;
}

// Adds to numNewTrees the directories created below node. For "a/b/f" on an empty root, b takes
// the file, a counts one new directory and the root two, and each adds that many directory
// overheads. Sizes are added after the recursion succeeds, so a failure below leaves the sizes
// above unchanged.
int addBelow(FILE_INFO* file, const char* rest, TREE_INFO* node, int* numNewTrees) {
  while (*rest == '/') ++rest;
  double size = fileBlocks(file->fiAmFilePtr);
  time_t date = orderingDate(file->fiAmFilePtr);
  // Runs for each directory on the path, so a node holds the oldest date of all files added
  // beneath it. treeInit starts it at the current time.
  if (date < node->tiOldestDate) node->tiOldestDate = date;
  const char* slash = strchr(rest, '/');
  if (!slash) {
    if (eptr_insert(&node->tiFileList, file) != 0) return memoryError();
    file->fiParent = node;
    node->tiFileSize += size;
    return 0;
  }
  std::string component(rest, slash);
  int position = 0;
  // When the name is absent, position is where it belongs, which keeps the list in the name order
  // the search relies on. processTreeInit may reorder the list, so files should be added before a
  // node is sorted.
  int found = eptr_search(node->tiTreeList, component.c_str(), byName, &position);
  TREE_INFO* child = nullptr;
  bool created = found < 0;
  if (created) {
    int rc = treeInit(node, component.c_str(), &child);
    if (rc != 0) return rc;
    if (eptr_insert_at(&node->tiTreeList, position, child) != 0) {
      // The child isn't in its parent's list yet, so nothing else would free it.
      treeFree(child);
      return memoryError();
    }
  } else {
    child = static_cast<TREE_INFO*>(node->tiTreeList->e_pointer[found]);
  }
  int below = 0;
  int rc = addBelow(file, slash + 1, child, &below);
  if (rc != 0) return rc;
  if (created) ++below;
  node->tiSubTreeSize += size;
  node->tiSubTreeOverhead += globals.gMediaType.amtDirOverh * below;
  if (treeTotal(child) >= globals.gMaxUnitSize) node->tiSmallSubTrees = false;
  *numNewTrees += below;
  return 0;
}

// Without a unit the whole tree is listed. With one, directories and files not marked with its
// name are left out, but the walk still descends into them, as a file of the unit may lie deeper.
void listTree(const TREE_INFO* tree, const AM_UNIT* unit) {
  const char* name = unit ? unit->amuMediaUnitName : nullptr;
  if (!unit) {
    formatMessage(6, tree->tiGenPath, treeTotal(tree), tree->tiFileSize,
                  static_cast<long>(tree->tiOldestDate));
    printMessage(msg, MSG_VERBOSE);
  } else if (strcmp(tree->tiMediaUnitName, name) == 0) {
    formatMessage(5, tree->tiGenPath, static_cast<long>(tree->tiOldestDate),
                  tree->tiIsSplit ? "TRUE" : "FALSE");
    printMessage(msg, MSG_VERBOSE);
  }
  for (int i = 0; tree->tiFileList && i < tree->tiFileList->e_used; ++i) {
    const AM_FILE* f = static_cast<FILE_INFO*>(tree->tiFileList->e_pointer[i])->fiAmFilePtr;
    if (unit && strcmp(f->amfMediaUnitName, name) != 0) continue;
    formatMessage(22, f->amfFilename, dataBlocks(f->amfFileSize),
                  static_cast<long>(f->amfDateNotified));
    printMessage(msg, MSG_VERBOSE);
  }
  for (int i = 0; tree->tiTreeList && i < tree->tiTreeList->e_used; ++i) {
    listTree(treeAt(tree->tiTreeList, i), unit);
  }
}

}  // namespace

// The quotient is deliberately left unrounded: with blocks of 2048, one byte gives 1, 4097 bytes
// give 3 and 4096 give just under 3. Zero bytes still count as almost one block.
double dataBlocks(double bytes) {
  double block = globals.gMediaType.amtBlockSize;
  return (block + bytes - 1) / block;
}

double fileBlocks(const AM_FILE* file) {
  return dataBlocks(file->amfFileSize) + globals.gMediaType.amtFileOverh;
}

// Multiplying by 1024.0 works in double; in int, 4000000 kilobytes would overflow.
double kilobyteBlocks(int kilobytes) { return dataBlocks(kilobytes * 1024.0); }

// tiSubTreeOverhead counts only the directories below, so the node's own overhead is added here,
// and even an empty node has a total above its data.
double treeTotal(const TREE_INFO* tree) {
  return tree->tiSubTreeSize + tree->tiSubTreeOverhead + tree->tiFileSize +
         globals.gMediaType.amtDirOverh;
}

// Looks at data alone: a directory whose files have gone counts as empty although its overhead
// remains.
bool treeHasContent(const TREE_INFO* tree) {
  return tree->tiSubTreeSize > EMPTY_BLOCKS || tree->tiFileSize > EMPTY_BLOCKS;
}

// The zeroed memory gives null lists, an empty unit name and clear flags, so treeFree can take a
// half-built node. The node knows its parent, but the caller must insert it in the parent's list.
// The output is set only on success.
int treeInit(TREE_INFO* parent, const char* name, TREE_INFO** tree) {
  TREE_INFO* made = static_cast<TREE_INFO*>(calloc(1, sizeof(TREE_INFO)));
  if (!made) return memoryError();
  made->tiTreeName = strdup(name);
  made->tiGenPath = strdup(parent ? childPath(parent, name).c_str() : "/");
  if (!made->tiTreeName || !made->tiGenPath) {
    treeFree(made);
    return memoryError();
  }
  made->tiOldestDate = time(nullptr);
  made->tiParent = parent;
  made->tiSmallSubTrees = true;
  *tree = made;
  return 0;
}

// File names have no leading slash, so the path is compared from its second character. For "/a/b"
// and "a/b/f" the remainder is "/f", whose slash addBelow skips.
int fileAdd(FILE_INFO* file, const char* parentPath, TREE_INFO* parent, int* numNewTrees) {
  const char* rest = file->fiAmFilePtr->amfFilename;
  size_t length = strlen(parentPath);
  if (strcmp(parentPath, "/") != 0 && strncmp(rest, parentPath + 1, length - 1) == 0) {
    rest += length - 1;
  }
  return addBelow(file, rest, parent, numNewTrees);
}

int dateCompare(time_t time1, time_t time2) { return time1 < time2 ? -1 : time1 > time2 ? 1 : 0; }

// Negative when size1 is the larger, so larger sizes sort first, whereas dateCompare puts older
// dates first.
int sizeCompare(double size1, double size2) { return size2 > size1 ? 1 : size1 > size2 ? -1 : 0; }

int treeNameCompare(const char* name, const TREE_INFO* tree) {
  return strcmp(name, tree->tiTreeName);
}

// Equal names give 0 before date or size is looked at. pruneTree depends on this to find a
// directory whose size has changed since sorting. The name also settles remaining ties, so
// different names never compare equal.
int treeCompare(const void* a, const void* b) {
  const TREE_INFO* t1 = static_cast<const TREE_INFO*>(a);
  const TREE_INFO* t2 = static_cast<const TREE_INFO*>(b);
  int c = strcmp(t1->tiTreeName, t2->tiTreeName);
  if (c == 0) return 0;
  if (on(globals.gCheckDate)) {
    if (int d = dateCompare(t1->tiOldestDate, t2->tiOldestDate)) return d;
  }
  if (on(globals.gCheckSize)) {
    if (int s = sizeCompare(treeTotal(t1), treeTotal(t2))) return s;
  }
  return c < 0 ? -1 : 1;
}

// Works like treeCompare, with the full file name as identity, so pruneTree finds a file whatever
// its date or size.
int fileCompare(const void* a, const void* b) {
  const AM_FILE* f1 = static_cast<const FILE_INFO*>(a)->fiAmFilePtr;
  const AM_FILE* f2 = static_cast<const FILE_INFO*>(b)->fiAmFilePtr;
  int c = strcmp(f1->amfFilename, f2->amfFilename);
  if (c == 0) return 0;
  if (on(globals.gCheckDate)) {
    if (int d = dateCompare(orderingDate(f1), orderingDate(f2))) return d;
  }
  if (on(globals.gCheckSize)) {
    if (int s = sizeCompare(f1->amfFileSize, f2->amfFileSize)) return s;
  }
  return c < 0 ? -1 : 1;
}

int nameCompare(const void* a, const void* b) {
  int c = strcmp(static_cast<const FILE_INFO*>(a)->fiAmFilePtr->amfFilename,
                 static_cast<const FILE_INFO*>(b)->fiAmFilePtr->amfFilename);
  return c > 0 ? -1 : c < 0 ? 1 : 0;
}

int revSizeCompare(const void* a, const void* b) {
  return static_cast<const FILE_INFO*>(a)->fiAmFilePtr->amfFileSize >
                 static_cast<const FILE_INFO*>(b)->fiAmFilePtr->amfFileSize
             ? 1
             : 0;
}

// Orders by request, then by unit name as text, so a name ending in 10 comes before the same name
// ending in 2.
int mediaUnitCompare(const void* a, const void* b) {
  const AM_UNIT* u1 = static_cast<const AM_UNIT*>(a);
  const AM_UNIT* u2 = static_cast<const AM_UNIT*>(b);
  if (u1->amuMediaRequestId != u2->amuMediaRequestId) {
    return u1->amuMediaRequestId < u2->amuMediaRequestId ? -1 : 1;
  }
  int c = strcmp(u1->amuMediaUnitName, u2->amuMediaUnitName);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Sorts this node only, not those below, and the flag makes later calls do nothing, so the order
// stays fixed while sizes shrink as files are taken.
int processTreeInit(TREE_INFO* tree) {
  if (tree->tiSorted) return 0;
  eptr_sort(tree->tiTreeList, treeCompare);
  eptr_sort(tree->tiFileList, fileCompare);
  tree->tiSorted = true;
  return 0;
}

// Data still left means the rest must go on another unit, so the directory is marked as split. An
// emptied one is handled further only when it carries this unit's name.
int processTreeUpdate(TREE_INFO* tree, const AM_UNIT* unit) {
  if (treeHasContent(tree)) {
    tree->tiIsSplit = true;
    return 0;
  }
  if (strcmp(tree->tiMediaUnitName, unit->amuMediaUnitName) != 0) return 0;
  for (TREE_INFO* node = tree; node->tiParent; node = node->tiParent) {
    if (!treeHasContent(node)) node->tiParent->tiSubTreeOverhead -= globals.gMediaType.amtDirOverh;
  }
  return 0;
}

// Closes the gap and keeps the order of the rest. The element itself isn't freed, and position
// must be a valid index.
void eptrRemove(EPTR* list, int position) {
  memmove(list->e_pointer + position, list->e_pointer + position + 1,
          sizeof(void*) * (list->e_used - position - 1));
  --list->e_used;
}

// With a null file only the emptied directories are removed. The file is unlinked but not freed.
// The given tree may be freed here, so the caller must not use it afterwards; the root has no
// parent and stays.
int pruneTree(FILE_INFO* file, TREE_INFO* tree) {
  if (file) {
    int at = -1;
    for (int i = 0; tree->tiFileList && i < tree->tiFileList->e_used; ++i) {
      if (fileCompare(tree->tiFileList->e_pointer[i], file) == 0) {
        at = i;
        break;
      }
    }
    if (at < 0) {
      formatMessage(-13, file->fiAmFilePtr->amfFilename, tree->tiTreeName);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      return -13;
    }
    eptrRemove(tree->tiFileList, at);
    // The loop below takes a null list as the sign of emptiness, so a list with no entries left
    // must be released.
    if (tree->tiFileList->e_used == 0) eptr_free(&tree->tiFileList);
  }
  // Emptied directories go, upwards. The parent was sorted before sizes changed, so a
  // binary search could miss; names are unique in a node.
  while (!tree->tiFileList && !tree->tiTreeList && tree->tiParent) {
    TREE_INFO* parent = tree->tiParent;
    int at = -1;
    for (int i = 0; parent->tiTreeList && i < parent->tiTreeList->e_used; ++i) {
      if (treeCompare(parent->tiTreeList->e_pointer[i], tree) == 0) {
        at = i;
        break;
      }
    }
    if (at < 0) return 0;
    // The entry must leave the parent's list before the node is freed, or treeFree on the parent
    // would free it a second time.
    eptrRemove(parent->tiTreeList, at);
    if (parent->tiTreeList->e_used == 0) eptr_free(&parent->tiTreeList);
    treeFree(tree);
    tree = parent;
  }
  return 0;
}

// Frees the children before the node's own list and names. It doesn't unlink the node from its
// parent, so it suits whole trees and nodes already taken out.
void treeFree(TREE_INFO* tree) {
  if (!tree) return;
  for (int i = 0; tree->tiTreeList && i < tree->tiTreeList->e_used; ++i) {
    treeFree(static_cast<TREE_INFO*>(tree->tiTreeList->e_pointer[i]));
  }
  eptr_free(&tree->tiTreeList);
  eptr_free(&tree->tiFileList);
  free(tree->tiTreeName);
  free(tree->tiGenPath);
  free(tree);
}

void fileInfoFree(FILE_INFO* file) {
  if (!file) return;
  free(file->fiAmFilePtr);
  free(file);
}

// Returns before the walk when verbose output is off, sparing the formatting of a message per
// directory and file.
int printTree(const TREE_INFO* tree) {
  if (!globals.gVerbose) return 0;
  formatMessage(13);
  printMessage(msg, MSG_VERBOSE);
  listTree(tree, nullptr);
  formatMessage(14);
  printMessage(msg, MSG_VERBOSE);
  return 0;
}

int printUnit(const TREE_INFO* tree, const AM_UNIT* unit) {
  if (!globals.gVerbose) return 0;
  formatMessage(11, unit->amuMediaUnitName);
  printMessage(msg, MSG_VERBOSE);
  listTree(tree, unit);
  formatMessage(12);
  printMessage(msg, MSG_VERBOSE);
  return 0;
}
