// The packing tool's configuration: one card per configured keyword, grouped by HDU.
#pragma once

#include <ostream>
#include <string>
#include <vector>

enum fitsTypes { STRING = 0, LOGICAL = 1, INT = 2, DOUBLE = 3 };

struct card {
  char keyword[80];
  fitsTypes type;
  char svalue[80];  // the value text as configured, for every type
  int lvalue;
  int ivalue;
  double dvalue;
  char comment[80];
};

typedef std::vector<card> header;
// Element 0 is the primary HDU, element k the extension holding the k-th file.
typedef std::vector<header> multiExtensionHeader;

// Appends to tokens every maximal run of characters of text that holds none of
// delimiters.
void tokenize(const std::string& text, std::vector<std::string>& tokens,
              const std::string& delimiters);

// Removes leading and trailing space characters (not tabs) in place.
void strip(std::string& text);

// Reads the configuration file into headers and appends " <absolute path>" to
// fileList for every EXTNAME, and the path itself to paths when given: the text list
// cannot be split again where a path holds " /". 0 when the whole file was read, -1
// at the first error (already printed on standard output).
int parse_config_file(const char* path, multiExtensionHeader& headers, std::ostream& fileList,
                      std::vector<std::string>* paths = nullptr);
