// The media tools' command lines: words that may come once, their values, the words
// every tool takes, and the loop that reads a tool's own words between them. Compiled
// into each tool with the skeleton.
#pragma once

#include <cstddef>
#include <functional>

// Marks a word that may come once, and sets field when given; false the second time.
bool takeOnce(bool* seen, bool* field = nullptr);

// The value after argv[*index], the index moved to it; nullptr at the end.
const char* takeValue(int argc, char** argv, int* index);
// text copied into dest when it fits whole; false otherwise or without a text.
bool copyValue(const char* text, char* dest, size_t size);
// A word with a text value, once: the value copied into dest when it fits whole.
bool takeText(int argc, char** argv, int* index, bool* seen, char* dest, size_t size);
// -i and its value, once: a whole number into gMediaId.
bool takeMediaId(int argc, char** argv, int* index, bool* seen);

// -i <media id> and -n <unit name>, each once, for the tools that work on one unit.
struct UNIT_WORDS {
  bool id = false, unit = false;
  // False for another word or a faulty value; the unit name goes into unitName.
  bool take(int argc, char** argv, int* index, char* unitName, size_t size);
  bool complete() const { return id && unit; }
};

// Whether word is -v, -V or -help (-h, -?), the words every tool takes.
bool isCommonWord(const char* word);
// Takes such a word, each at most once: gVerbose, gVersion or help set; false when it
// came before.
bool takeCommonWord(const char* word, bool* help);

// A tool's own word at argv[*index]; a value, when the word has one, at the next
// index, which it then moves to. False for a word it does not know or a faulty one.
using TakeToolWord = std::function<bool(int argc, char** argv, int* index)>;

// The command line word by word: -v, -V and -help (-h, -?) at most once each, the
// tool's own words through takeWord. -V or help, when they come before any faulty
// word, print message 1 with longVersion and the usage, and give tdQuitStatus. No word
// at all, a faulty one, or complete() false at the end print message usageStatus and
// the usage, and give usageStatus. clearPending drops the pending text before either.
int parseToolCmdLine(int argc, char** argv, const TakeToolWord& takeWord,
                     const std::function<bool()>& complete, const char* longVersion,
                     int usageStatus, bool clearPending);
