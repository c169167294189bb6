/*
 * Gathers the non-blank characters of the list into an item, which each comma and finally the
 * list's end store under the next number.
 */
#include "SelectListMap.h"

void mapSelectList(const std::string& query, size_t start,
                   std::map<std::string, int>& listOfFieldIndex) {
  size_t end = query.find("from");
  if (end == std::string::npos) end = query.find("FROM");
  if (end == std::string::npos || end <= start) return;

  int number = 1;
  std::string item;
  for (size_t i = start; i < end; ++i) {
    const char c = query[i];
    if (c == ' ') continue;
    if (c == ',') {
      // A repeated item keeps its first number but still uses up a position: "a,b,a,c" gives a=1,
      // b=2, c=4.
      listOfFieldIndex.insert(std::make_pair(item, number++));
      item.clear();
    } else {
      item += c;
    }
  }
  listOfFieldIndex.insert(std::make_pair(item, number));
}
