// The directory tree in-process: its size bookkeeping, its orderings and its pruning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mqTree.h"
#include "toolGlobals.h"

namespace {

class VarnockTree : public ::testing::Test {
 protected:
  void SetUp() override {
    globals = GLOBALS();
    globals.gMediaType.amtBlockSize = 1024;
    globals.gMediaType.amtFileOverh = 0;
    globals.gMediaType.amtDirOverh = 1;
    globals.gMediaType.amtMaxSize = 100;
    globals.gMaxUnitSize = kilobyteBlocks(100);
    ASSERT_EQ(treeInit(nullptr, "/", &root_), 0);
  }
  void TearDown() override {
    treeFree(root_);
    for (FILE_INFO* f : files_) fileInfoFree(f);
  }
  FILE_INFO* add(const std::string& name, int size, time_t date = 1000, time_t day = -1) {
    FILE_INFO* info = static_cast<FILE_INFO*>(calloc(1, sizeof(FILE_INFO)));
    info->fiAmFilePtr = static_cast<AM_FILE*>(calloc(1, sizeof(AM_FILE)));
    snprintf(info->fiAmFilePtr->amfFilename, sizeof info->fiAmFilePtr->amfFilename, "%s",
             name.c_str());
    info->fiAmFilePtr->amfFileSize = size;
    info->fiAmFilePtr->amfDateNotified = date;
    info->fiAmFilePtr->amfDayNotified = day < 0 ? date : day;
    files_.push_back(info);
    EXPECT_EQ(fileAdd(info, "/", root_, &info->fiNumNewTrees), 0);
    return info;
  }
  static TREE_INFO* sub(const TREE_INFO* tree, int i) {
    return static_cast<TREE_INFO*>(tree->tiTreeList->e_pointer[i]);
  }
  static std::string names(const TREE_INFO* tree) {
    std::string out;
    for (int i = 0; tree->tiTreeList && i < tree->tiTreeList->e_used; ++i) {
      out += std::string(out.empty() ? "" : " ") + sub(tree, i)->tiTreeName;
    }
    for (int i = 0; tree->tiFileList && i < tree->tiFileList->e_used; ++i) {
      out += std::string(out.empty() ? "" : " ") +
             static_cast<FILE_INFO*>(tree->tiFileList->e_pointer[i])->fiAmFilePtr->amfFilename;
    }
    return out;
  }

  TREE_INFO* root_ = nullptr;
  std::vector<FILE_INFO*> files_;
};

TEST_F(VarnockTree, SizesAndOverheadsAreBookedWhereTheFilesLie) {
  FILE_INFO* f1 = add("A/f1", 1000);
  FILE_INFO* f2 = add("A/B/f2", 2048);
  FILE_INFO* f3 = add("C/f3", 1);
  FILE_INFO* top = add("top", 10);
  // 1000 bytes on 1024-byte blocks count 2023/1024 blocks, unrounded.
  EXPECT_DOUBLE_EQ(fileBlocks(f1->fiAmFilePtr), 2023.0 / 1024);
  EXPECT_EQ(names(root_), "A C top");
  TREE_INFO* a = sub(root_, 0);
  EXPECT_EQ(names(a), "B A/f1");
  EXPECT_STREQ(sub(a, 0)->tiGenPath, "/A/B");
  EXPECT_DOUBLE_EQ(a->tiSubTreeSize, fileBlocks(f2->fiAmFilePtr));
  EXPECT_DOUBLE_EQ(a->tiSubTreeOverhead, 1);
  EXPECT_DOUBLE_EQ(a->tiFileSize, fileBlocks(f1->fiAmFilePtr));
  EXPECT_DOUBLE_EQ(root_->tiSubTreeOverhead, 3);
  EXPECT_DOUBLE_EQ(root_->tiFileSize, fileBlocks(top->fiAmFilePtr));
  EXPECT_EQ(top->fiParent, root_);
  // The estimate's allowance: the directories each file's addition created.
  EXPECT_EQ(f1->fiNumNewTrees, 1);
  EXPECT_EQ(f2->fiNumNewTrees, 1);
  EXPECT_EQ(f3->fiNumNewTrees, 1);
  EXPECT_EQ(top->fiNumNewTrees, 0);
  EXPECT_EQ(root_->tiOldestDate, 1000);
}

TEST_F(VarnockTree, OrderingsAsATable) {
  struct Case {
    int date, size;
    std::string dirs, files;
  };
  const Case cases[] = {
      {0, 0, "W X Y Z", "W/large W/small"},
      {1, 0, "X W Z Y", "W/small W/large"},
      {0, 1, "Y Z W X", "W/large W/small"},
      // Both on: by day, then larger first.
      {1, 1, "Y Z W X", "W/large W/small"},
      {-1, -1, "Y Z W X", "W/large W/small"},
  };
  for (const Case& c : cases) {
    globals.gCheckDate = c.date;
    globals.gCheckSize = c.size;
    // The directories' dates are taken as the files are added, under the switches.
    treeFree(root_);
    for (FILE_INFO* f : files_) fileInfoFree(f);
    files_.clear();
    ASSERT_EQ(treeInit(nullptr, "/", &root_), 0);
    // X: small and oldest; Y: large and newest; Z in between. The same day for all.
    add("X/x", 100, 1000, 500);
    add("Y/y", 9000, 3000, 500);
    add("Z/z", 5000, 2000, 500);
    // Two files of one day: the smaller is older within it.
    add("W/small", 100, 1100, 500);
    add("W/large", 900, 1200, 500);
    eptr_sort(root_->tiTreeList, treeCompare);
    TREE_INFO* w = nullptr;
    for (int i = 0; i < root_->tiTreeList->e_used; ++i) {
      if (strcmp(sub(root_, i)->tiTreeName, "W") == 0) w = sub(root_, i);
    }
    ASSERT_NE(w, nullptr);
    eptr_sort(w->tiFileList, fileCompare);
    EXPECT_EQ(names(root_), c.dirs) << c.date << c.size;
    EXPECT_EQ(names(w), c.files) << c.date << c.size;
  }
}

TEST_F(VarnockTree, OrderingDatesFollowTheSwitches) {
  // The day is the date's when both orderings are on, else the exact date.
  globals.gCheckDate = 1;
  globals.gCheckSize = 0;
  add("P/p", 10, 4000, 100);
  EXPECT_EQ(root_->tiOldestDate, 4000);
  globals.gCheckSize = 1;
  add("Q/q", 10, 5000, 200);
  EXPECT_EQ(root_->tiOldestDate, 200);
}

TEST_F(VarnockTree, PruningRemovesEmptiedDirectoriesUpwards) {
  FILE_INFO* f2 = add("A/B/f2", 2048);
  add("C/f3", 1);
  ASSERT_EQ(processTreeInit(root_), 0);
  TREE_INFO* b = f2->fiParent;
  EXPECT_EQ(pruneTree(f2, b), 0);
  EXPECT_EQ(names(root_), "C");
  // A file the node does not list.
  FILE_INFO* f3 = files_[1];
  EXPECT_EQ(pruneTree(f2, f3->fiParent), -13);
}

TEST_F(VarnockTree, PruningFindsADirectoryWhoseSizeChangedAfterSorting) {
  globals.gCheckDate = 0;
  globals.gCheckSize = 1;
  FILE_INFO* a = add("A/a", 3000);
  add("B/b", 2000);
  add("C/c", 1000);
  ASSERT_EQ(processTreeInit(root_), 0);
  EXPECT_EQ(names(root_), "A B C");
  // A's file leaves for a unit: A is now the smallest, out of the sorted place.
  a->fiParent->tiFileSize = 0;
  root_->tiSubTreeSize -= fileBlocks(a->fiAmFilePtr);
  EXPECT_EQ(pruneTree(a, a->fiParent), 0);
  EXPECT_EQ(names(root_), "B C");
}

}  // namespace
