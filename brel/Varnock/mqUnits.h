// Building, queueing and rolling back the media units of a request.
#pragma once

#include <sybdb.h>

#include "amRecords.h"
#include "gelderEptr.h"
#include "mqTree.h"

constexpr int TT_FILE = 0;
constexpr int TT_TREE = 1;
// An item did not fit into the non-empty unit while packing is off.
constexpr int MQ_NO_FIT = 21;

// One step of the unit count estimate: places file into media (double* running
// sizes); *medium receives its index. 0 or -11.
int mediaAdd(const FILE_INFO* file, int numDirs, EPTR** media, int* medium);
// gNumMediaFound from the global file list (sorted here). 0 or -11.
int estimateUnits(EPTR* fileList);

int createUnit(AM_UNIT* unit);
int selectTree(bool checkSplit, TREE_INFO* tree, double* unitSize, AM_UNIT* unit);
int selectItems(int type, bool split, int index, TREE_INFO* tree, double* unitSize, AM_UNIT* unit);
int selectDir(double fileSize, int level, TREE_INFO* tree, double* unitSize, AM_UNIT* unit);
double findDirOverhead(const FILE_INFO* file, const AM_UNIT* unit);
bool checkForSplit(double size);
int buildUnits(EPTR* fileList, TREE_INFO* root);
int deleteUnit(const AM_UNIT* unit, DBPROCESS* dbproc);
int rollback();

// With -content: the unit's summary and read-me files, written and registered.
void writeContent(EPTR* fileList, const AM_UNIT* unit);
