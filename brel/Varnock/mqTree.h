// The directory tree of a request's queueable files, with sizes in blocks of the
// media type, the orderings the unit builder walks it in, and its pruning.
#pragma once

#include <ctime>

#include "amRecords.h"
#include "gelderEptr.h"

struct TREE_INFO;

struct FILE_INFO {
  AM_FILE* fiAmFilePtr;  // owned copy
  TREE_INFO* fiParent;   // the directory that lists it, null until added
  // Directories the file's fileAdd created: the unit count estimate's allowance.
  int fiNumNewTrees;
  // The notification date as stored; the copy's date is the file's modification time.
  time_t fiStoredDate;
};

struct TREE_INFO {
  char* tiTreeName;  // owned; the root is "/"
  char* tiGenPath;   // owned; path from the root
  double tiSubTreeSize;
  double tiSubTreeOverhead;
  double tiFileSize;
  time_t tiOldestDate;
  EPTR* tiFileList;  // FILE_INFO*, referenced (the global file list owns them)
  EPTR* tiTreeList;  // TREE_INFO*, owned
  TREE_INFO* tiParent;
  bool tiSmallSubTrees;
  bool tiSorted;
  bool tiIsSplit;
  char tiMediaUnitName[33];
};

// Blocks of a file of bytes on the request's media type, unrounded, without and with
// the file overhead.
double dataBlocks(double bytes);
double fileBlocks(const AM_FILE* file);
// Blocks of a size given in kilobytes.
double kilobyteBlocks(int kilobytes);
double treeTotal(const TREE_INFO* tree);
bool treeHasContent(const TREE_INFO* tree);

int treeInit(TREE_INFO* parent, const char* name, TREE_INFO** tree);
int fileAdd(FILE_INFO* file, const char* parentPath, TREE_INFO* parent, int* numNewTrees);
int processTreeInit(TREE_INFO* tree);
int processTreeUpdate(TREE_INFO* tree, const AM_UNIT* unit);
int pruneTree(FILE_INFO* file, TREE_INFO* tree);
void treeFree(TREE_INFO* tree);
void fileInfoFree(FILE_INFO* file);
int printTree(const TREE_INFO* tree);
int printUnit(const TREE_INFO* tree, const AM_UNIT* unit);

int treeNameCompare(const char* name, const TREE_INFO* tree);
int treeCompare(const void* tree1, const void* tree2);
int fileCompare(const void* file1, const void* file2);
int nameCompare(const void* file1, const void* file2);
int revSizeCompare(const void* file1, const void* file2);
int mediaUnitCompare(const void* unit1, const void* unit2);
int dateCompare(time_t time1, time_t time2);
int sizeCompare(double size1, double size2);

// Removes slot position of list.
void eptrRemove(EPTR* list, int position);
