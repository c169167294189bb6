/*
 * Checks the array, message, text and configuration helpers against expected results with
 * GoogleTest. Items and messages are small literals, while the configuration case writes files
 * into temporary directories and points GC_CONFIG_PATH at them. Its handler records entries in the
 * shared vector seen, which is cleared before the recorded entries are compared. The variable is
 * removed from the environment at the end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files.h"
#include "TempDir.h"
#include "gelderConfig.h"
#include "gelderEptr.h"
#include "gelderMsg.h"
#include "gelderStr.h"

namespace {

// size is what the sort compares; order remembers the starting position so that ties can be
// checked.
struct Item {
  int size;
  int order;
};

// Answers only 1 or 0, as the tools' size comparison does.
int smallerFirst(const void* a, const void* b) {
  return static_cast<const Item*>(a)->size > static_cast<const Item*>(b)->size ? 1 : 0;
}

TEST(GelderEptr, SortIsStableWithAOneOrZeroComparison) {
  std::vector<Item> items = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5}, {2, 6}};
  EPTR* list = nullptr;
  // The list holds the addresses of the vector's elements, so items must not grow while the list
  // is in use.
  for (Item& item : items) ASSERT_EQ(eptr_insert(&list, &item), 0);
  eptr_sort(list, smallerFirst);
  std::vector<int> order;
  for (int i = 0; i < list->e_used; ++i)
    order.push_back(static_cast<Item*>(list->e_pointer[i])->order);
  // Sizes 1, 2 and 3 form the groups 1 4, 3 6 and 0 2 5, each in insertion order.
  EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 6, 0, 2, 5}));
  eptr_free(&list);
  EXPECT_EQ(list, nullptr);
}

const MSG table[] = {{2, "two %s"}, {-1, "Error: minus %d."}};

TEST(GelderMsg, MessagesCollectInOrderUntilCleared) {
  char text[MSG_SIZE] = "";
  msg_format(text, "ts", 2, table, -1, 7);
  msg_format(text, "ts", 2, table, 2, "more");
  EXPECT_STREQ(text, "Error: minus 7.\ntwo more");
  msg_append(text, "library text");
  EXPECT_STREQ(text, "Error: minus 7.\ntwo more\nlibrary text");
  msg_clear(text);
  EXPECT_STREQ(text, "");
  // The table holds 2 and -1, so 5 takes the fallback text, which reads no further argument.
  msg_format(text, "ts", 2, table, 5);
  EXPECT_NE(std::string(text).find("5"), std::string::npos);
}

TEST(GelderMsg, SystemErrorNamesTheObjectAndTheReason) {
  char text[MSG_SIZE] = "";
  // errno must be set right before the call, since the reason in the message comes from it.
  errno = ENOENT;
  msg_format(text, "ts", 2, table, MSG_SYSTEM_ERROR, "/no/such");
  EXPECT_STREQ(text, "System call failed on `/no/such': No such file or directory");
}

TEST(GelderMsg, TextIsCutToTheBuffer) {
  char text[MSG_SIZE] = "";
  std::string big(3 * MSG_SIZE, 'x');
  msg_append(text, big.c_str());
  // 6144 characters meet a buffer of 2048 bytes, which leaves 2047 and the NUL.
  EXPECT_EQ(std::string(text).size(), MSG_SIZE - 1);
}

TEST(GelderStr, TokensSplitAtBlanksTabsAndLineEnds) {
  char line[] = " a\tbb  c\r\nd ";
  char* tokens[3];
  int count = 0;
  strtokens(line, 3, tokens, &count);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(tokens[0], "a");
  EXPECT_STREQ(tokens[1], "bb");
  EXPECT_STREQ(tokens[2], "c\r\nd ");  // the last token keeps the rest
}

TEST(GelderStr, NumbersBooleansAndNames) {
  int v = 42;
  EXPECT_EQ(str2int(" -17 ", &v), 0);
  EXPECT_EQ(v, -17);
  EXPECT_EQ(str2int("12x", &v), -1);
  EXPECT_EQ(str2int("99999999999", &v), -1);
  // Both failed conversions leave the -17 of the first call in place.
  EXPECT_EQ(v, -17);
  EXPECT_EQ(str2bool("y", &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(str2bool("N", &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(str2bool("maybe", &v), -1);
  char fit[] = "  trimmed \t";
  EXPECT_STREQ(strfit(fit), "trimmed");
  char root[] = "conf/dvd.cfg";
  EXPECT_STREQ(strroot(root), "conf/dvd");
  char head[] = "a/b/c.txt";
  EXPECT_STREQ(strhead(head), "a/b");
  char none[] = "c.txt";
  EXPECT_STREQ(strhead(none), "");
}

std::vector<std::string> seen;
int collect(int count, char** tokens) {
  std::string entry;
  // Tokens are rejoined with single blanks, so the expectations do not depend on the spacing in
  // the file.
  for (int i = 0; i < count; ++i) entry += (i ? " " : "") + std::string(tokens[i]);
  seen.push_back(entry);
  // The comparison converts to 1 or 0, so an entry ending in "bad" is rejected.
  return std::string(tokens[count - 1]) != "bad";
}

TEST(GelderConfig, FirstDirectoryOfThePathHoldingTheNameWins) {
  testsupport::TempDir a, b;
  testsupport::writeFile(b.file("libTest"),
                         "# comment\n\nkey one two\n  # indented comment\nother x\nkey three\n");
  // The first directory holds a file, but not one of the wanted name, so the search must move on
  // to the second.
  testsupport::writeFile(a.file("unrelated"), "key never\n");
  std::string path = a.path() + ":" + b.path();
  setenv("GC_CONFIG_PATH", path.c_str(), 1);
  char* fileName = nullptr;
  ASSERT_EQ(config_open("libTest", &fileName), 0) << gc_msg;
  EXPECT_EQ(std::string(fileName), b.file("libTest"));
  seen.clear();
  EXPECT_EQ(config_get("key", collect), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"key one two", "key three"}));
  EXPECT_EQ(config_get("absent", collect), -3);
  config_close();

  // The same name now exists in the first directory and must hide the one in the second.
  testsupport::writeFile(a.file("libTest"), "key bad\n");
  ASSERT_EQ(config_open("libTest", &fileName), 0);
  EXPECT_EQ(std::string(fileName), a.file("libTest"));
  EXPECT_EQ(config_get("key", collect), -4);
  EXPECT_NE(std::string(gc_msg).find("line 1"), std::string::npos) << gc_msg;
  config_close();
  EXPECT_EQ(config_open("noSuchConfig", &fileName), -1);
  unsetenv("GC_CONFIG_PATH");
}

}  // namespace
