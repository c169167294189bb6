#pragma once

#include "CondorJob.h"

// Orders jobs by their id (their name in a DAG).
struct CondorJobComparator {
  bool operator()(const CondorJob& a, const CondorJob& b) const { return a.getId() < b.getId(); }
};
