// Statistics of the values of a repository query.
#pragma once

struct ArcStatistics {
  double mean_ = 0;
  double stddev_ = 0;  // the sample variance, as its readers have always taken it
  double rms_ = 0;     // the sample standard deviation
  double min_ = 0;
  double max_ = 0;
};
