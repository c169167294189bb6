// Benchmark of the whole road (not a timed test): 500 association blocks of 4 archive
// frames each, 1 s polls. One result line, blocks with their joins scheduled per
// minute (the road has no plain way to compare with); its log file tells, from the
// scheduler's and the agent's log lines, where the time goes.
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "RoadHarness.h"
#include "WaitFor.h"

namespace {

// Prepares all frames and block texts, starts the road, drops the blocks in one burst and waits
// until each block and its join is filed. The road is then stopped and its logs are turned into
// maps from name to time, which are paired by name for the stage delays and reduced to first and
// last times for the work rates. Log times and the benchmark's own readings are both seconds since
// 1970, so they can be subtracted from each other.
const int BLOCKS = 500;
const int FRAMES = 4;

// Reads the wall clock rather than a steady one, because the result is compared with times parsed
// from the log lines.
double now() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  return tv.tv_sec + tv.tv_usec / 1e6;
}

// "YYYY-MM-DD HH:MM:SS.uuuuuu LEVEL ..." in local time, as seconds since 1970.
bool lineTime(const std::string& line, double& t) {
  // For "2001-08-17 16:13:30.250000" the fields become year 101, month 7 and second 30, and the
  // .25 left over is added after mktime, which knows whole seconds only. A line that does not
  // start with all six numbers gives false and leaves t untouched.
  std::tm tm{};
  double seconds = 0;
  if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%lf", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &seconds) != 6) {
    return false;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_sec = static_cast<int>(seconds);
  // Lets mktime find out whether summer time applied; a fixed 0 would shift summer stamps by an
  // hour.
  tm.tm_isdst = -1;
  t = static_cast<double>(std::mktime(&tm)) + (seconds - tm.tm_sec);
  return true;
}

// Per block name, the time of the first line holding prefix + name + suffix.
std::map<std::string, double> stamps(const std::string& log, const std::string& prefix,
                                     const std::string& suffix) {
  std::map<std::string, double> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const std::string::size_type at = line.find(prefix);
    if (at == std::string::npos) continue;
    const std::string::size_type start = at + prefix.size();
    const std::string::size_type end = line.find(suffix, start);
    double t = 0;
    // Lines without the suffix or without a readable time are passed over, so continuation lines
    // in the log do no harm.
    if (end == std::string::npos || !lineTime(line, t)) continue;
    // emplace does not replace an existing entry, which is what makes the first line for a name
    // count.
    out.emplace(line.substr(start, end - start), t);
  }
  return out;
}

struct Span {
  double mean = 0, max = 0;
  int n = 0;
};

// Pairs each name in from with the same name in to, or with key(name) when a key is given, and
// leaves out names without a partner. With B000.ab at 10 and B001.ab at 11 against B000.ab at 12
// alone, n is 1 and mean and max are 2. Since max starts at 0, a negative difference shows in the
// mean only.
Span span(const std::map<std::string, double>& from, const std::map<std::string, double>& to,
          const std::function<std::string(const std::string&)>& key = nullptr) {
  Span s;
  double sum = 0;
  for (const auto& entry : from) {
    const auto other = to.find(key ? key(entry.first) : entry.first);
    if (other == to.end()) continue;
    const double d = other->second - entry.second;
    sum += d;
    s.max = std::max(s.max, d);
    ++s.n;
  }
  s.mean = s.n ? sum / s.n : 0;
  return s;
}

// First and last time among the joins, or among everything else, told apart by "_join.ab" in the
// name. If no entry fits, the starting values 1e300 and 0 come back.
std::pair<double, double> range(const std::map<std::string, double>& times, bool joins) {
  double first = 1e300, last = 0;
  for (const auto& entry : times) {
    if ((entry.first.find("_join.ab") != std::string::npos) != joins) continue;
    first = std::min(first, entry.second);
    last = std::max(last, entry.second);
  }
  return {first, last};
}

void show(const char* what, const Span& s) {
  std::printf("  %-52s mean %6.2f s   max %6.2f s   (%d blocks)\n", what, s.mean, s.max, s.n);
}

}  // namespace

int main() {
  const bench::BenchLog benchLog("schedulerRoadBench");
  testsupport::RoadOptions options;
  options.pollSeconds = 1;
  options.copyThreads = 4;
  testsupport::RoadHarness road(options);
  const std::string raw = road.dir("raw");
  // The texts are built before the road starts, so that the timed loop below does nothing but drop
  // blocks.
  std::vector<std::string> texts;
  for (int b = 0; b < BLOCKS; ++b) {
    char name[32];
    std::snprintf(name, sizeof name, "B%03d", b);
    std::string text = "RECIPE bench\n";
    for (int f = 0; f < FRAMES; ++f) {
      const std::string id = std::string(name) + "F" + std::to_string(f);
      road.archiveFrame(id, "SIMPLE  =                    T / " + id + std::string(2800, ' '),
                        false);
      // Each line names the place where the frame is expected, such as raw/B007/B007F2.fits, with
      // one subdirectory per block.
      text += "RAWFILE " + raw + "/" + name + "/" + id + ".fits SCI\n";
    }
    texts.push_back(text);
  }
  road.start();
  // Both programs up: each has begun its log.
  const auto logging = [&](const char* name) {
    std::error_code ec;
    // On error file_size returns the largest value of its type, which is above zero, so a missing
    // log is recognised by ec alone.
    return std::filesystem::file_size(road.dir(name), ec) > 0 && !ec;
  };
  if (!testsupport::waitFor([&] { return logging("tarvex.log") && logging("agent.log"); },
                            std::chrono::seconds(30))) {
    std::cerr << "the scheduler and the agent did not start\n";
    return 1;
  }

  const double t0 = now();
  for (int b = 0; b < BLOCKS; ++b) {
    char name[32];
    std::snprintf(name, sizeof name, "B%03d.ab", b);
    road.dropBlock(name, texts[b]);
  }
  const double dropped = now();
  // Each block yields two entries, itself and its join, so 500 blocks are done at 1,000.
  const bool finished = testsupport::waitFor(
      [&] { return static_cast<int>(road.entries("scheduled").size()) == 2 * BLOCKS; },
      std::chrono::seconds(1500));
  const double t1 = now();
  // Stopped before the logs are read, so that they no longer grow while the stages are worked out.
  road.stop();
  if (!finished) {
    std::cerr << "not finished: " << road.entries("scheduled").size() << " of " << 2 * BLOCKS
              << " filed, " << road.entries("failure").size() << " failed\n";
    return 1;
  }

  const std::string log = road.schedulerLog();
  const auto received = stamps(log, "ABReceiverTask::process() - AB [", "] received.");
  auto requested = stamps(log, "FrameRequestTask::process() - frame(s) pending for AB [", "].");
  // A block whose frames were all there at once logs this line instead of the pending one, and
  // counts as requested as well. insert keeps an existing entry, so the pending time wins where
  // both occur.
  for (const auto& e :
       stamps(log, "FrameRequestTask::process() - all frames available for AB [", "]."))
    requested.insert(e);
  const auto arrived =
      stamps(log, "FrameArrivalTask::process() - all frames available for AB [", "].");
  const auto submitted =
      stamps(log, "CondorSubmitTask::process() - submitted AB [", "] to Condor.");
  // Keyed by what stands before the first dot of the delivery message, one entry per frame rather
  // than per block, so it serves for totals and not for the per-block stages.
  const auto delivered =
      stamps(road.agentLog(), "Successfully delivered file for Replication Request: ", ".");

  std::map<std::string, double> dropTimes;
  // Every name gets t0, not its own drop time, so the first stage also contains the time spent
  // dropping the blocks ahead of it.
  for (const auto& e : received) dropTimes.emplace(e.first, t0);
  const auto blocksOnly = [](const std::map<std::string, double>& m) {
    std::map<std::string, double> out;
    for (const auto& e : m)
      if (e.first.find("_join.ab") == std::string::npos) out.insert(e);
    return out;
  };
  // Cuts the three characters of ".ab" and adds the join's ending: "B007.ab" becomes
  // "B007_join.ab".
  const auto joinOf = [](const std::string& name) {
    return name.substr(0, name.size() - 3) + "_join.ab";
  };

  const auto blockSubmits = range(submitted, false);
  const auto joinSubmits = range(submitted, true);
  const auto requests = range(blocksOnly(requested), false);
  const auto deliveries = range(delivered, false);
  std::printf(
      "Whole road: %d blocks of %d archive frames, 1 s polls, %d agent copy threads, %d jobs per "
      "block\n",
      BLOCKS, FRAMES, options.copyThreads, options.numExtensions);
  std::printf("  dropped in %.2f s; all blocks and joins filed after %.1f s\n", dropped - t0,
              t1 - t0);
  // A last submission 100 s after t0 would give 500 / (100 / 60) = 300 blocks per minute.
  std::printf("  blocks submitted: %.1f blocks/minute (last after %.1f s)\n",
              BLOCKS / ((blockSubmits.second - t0) / 60.0), blockSubmits.second - t0);
  std::printf("  blocks with their joins scheduled: %.1f blocks/minute\n",
              BLOCKS / ((t1 - t0) / 60.0));
  std::printf("Stages (per block):\n");
  show("drop -> received (submission poll wait)", span(dropTimes, blocksOnly(received)));
  show("received -> frames requested (parse, 4 queue inserts)",
       span(blocksOnly(received), blocksOnly(requested)));
  show("requested -> all frames placed (agent, staging poll)",
       span(blocksOnly(requested), blocksOnly(arrived)));
  show("frames placed -> submitted (Condor submit, 2 jobs)",
       span(blocksOnly(arrived), blocksOnly(submitted)));
  // The target map is passed unfiltered because joinOf looks up the joins in it, which blocksOnly
  // would have removed.
  show("submitted -> join submitted (jobs, 2 polls, submit)",
       span(blocksOnly(submitted), submitted, joinOf));
  std::printf("Work rates:\n");
  // The floor of 1e-3 s here and in the next two rates avoids a division by zero when first and
  // last stamps are equal.
  std::printf("  frame request task: %d blocks (%d inserts) in %.1f s = %.1f inserts/s\n", BLOCKS,
              BLOCKS * FRAMES, requests.second - requests.first,
              BLOCKS * FRAMES / std::max(1e-3, requests.second - requests.first));
  std::printf("  agent deliveries: %zu frames in %.1f s = %.1f frames/s\n", delivered.size(),
              deliveries.second - deliveries.first,
              delivered.size() / std::max(1e-3, deliveries.second - deliveries.first));
  std::printf("  Condor submit task: %d blocks in %.1f s = %.1f blocks/s; joins %.1f s\n", BLOCKS,
              blockSubmits.second - blockSubmits.first,
              BLOCKS / std::max(1e-3, blockSubmits.second - blockSubmits.first),
              joinSubmits.second - joinSubmits.first);
  // Empties the stdio buffer so that the stage lines come out ahead of the result line, even if
  // that is written by another route.
  std::fflush(stdout);
  benchLog.result(bench::resultLine("scheduler road, " + std::to_string(BLOCKS) + " blocks of " +
                                        std::to_string(FRAMES) +
                                        " archive frames and their joins, 1 s polls",
                                    BLOCKS / ((t1 - t0) / 60.0), "", 0, "blocks/minute"));
  return 0;
}
