// The where-clause of a subscription as the client sends it: blanks outside quoted
// values removed, quotes and parentheses checked.
#pragma once

#include <string>

// 0 and the cleaned clause, or the status of the report naming the fault.
int vemsCleanWhereClause(const char* where, std::string& cleaned);
