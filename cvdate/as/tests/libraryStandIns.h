// What the test stand-ins record, for the tests to inspect.
#pragma once
#include <string>

extern long standInNow;  // the clock oshtime() answers
const std::string &standInLastReport();
int standInReportCount();
int standInGrowCount();
