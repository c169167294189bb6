// How the service connections number the items of a select list: the text from
// `start` to the first "from" (else "FROM") of the query, blanks dropped, split at
// commas, each item mapped to its position from 1; keys already in the map keep
// their number. Callers look their columns up by the text they wrote, blanks removed.
#pragma once

#include <cstddef>
#include <map>
#include <string>

void mapSelectList(const std::string& query, size_t start,
                   std::map<std::string, int>& listOfFieldIndex);
