/*
 * Checks the bookkeeping of pending archive requests. A request derives a label file and two
 * answer files from its data file, and the map stores its own copy of it, reachable through the
 * global key and those three names. Lookup returns a pointer to that shared copy, so a status set
 * through it is seen under each name. Removal through one name drops the others too. The last test
 * runs adders against a remover and then checks that the names still belong together.
 */
#include "MorwickArchReqsMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

// The label is the data file plus .lab. The answer files add .OK or .ERR to the label's name and
// sit in the .usr directory beside it: /base/in/F##2 leads to /base/in/.usr/F##2.lab.OK.
TEST(MorwickArchiveRequest, DerivesLabelAndStatusFilesFromTheDataFile) {
  MorwickArchiveRequest request("VOL", "F##2", "/base/in/F##2");
  EXPECT_EQ("F##2", request.getGlobalKey());
  EXPECT_EQ("VOL", request.getVirtualVolId());
  EXPECT_EQ("/base/in/F##2.lab", request.getLabelFile());
  EXPECT_EQ("/base/in/.usr/F##2.lab.OK", request.getOkStatFile());
  EXPECT_EQ("/base/in/.usr/F##2.lab.ERR", request.getErrStatFile());
  request.setStatus("seen");
  request.setAll("VOL2", "G##1", "/base/in/G##1");
  EXPECT_EQ("seen", request.getStatus()) << "setAll leaves the status alone";
}

// The status is set to a telltale text so that a test can see whether it reaches the map. The
// stored copy must start with an empty one.
MorwickArchiveRequest pending(const std::string& key) {
  MorwickArchiveRequest request("VOL", key, "/base/in/" + key);
  request.setStatus("caller's own status");
  return request;
}

TEST(MorwickArchReqsMap, EveryNameLeadsToTheSameRequestAndAnyNameRemovesIt) {
  MorwickArchiveRequest request = pending("F##2");
  const std::string names[] = {request.getGlobalKey(), request.getLabelFile(),
                               request.getOkStatFile(), request.getErrStatFile()};
  // Each name gets a fresh map, so each of the four is tried once as the key for removal.
  for (const std::string& remover : names) {
    MorwickArchReqsMap map;
    map.addEntry(request);
    ASSERT_EQ(1u, map.size());
    MorwickArchiveRequest* stored = map.fileConcerned(names[0]);
    ASSERT_NE(nullptr, stored);
    EXPECT_NE(&request, stored) << "the map keeps its own copy";
    EXPECT_EQ("", stored->getStatus());
    for (const std::string& name : names) EXPECT_EQ(stored, map.fileConcerned(name));
    map.removeEntry(remover);
    EXPECT_EQ(0u, map.size());
    EXPECT_TRUE(map.getMap().empty()) << "removed through " << remover;
  }
}

TEST(MorwickArchReqsMap, UnknownKeysAndRepeatedRequestsChangeNothing) {
  MorwickArchReqsMap map;
  MorwickArchiveRequest request = pending("F##2");
  map.addEntry(request);
  // Written through the returned pointer, so it changes the stored request itself. The repeated
  // add below must not wipe it out.
  map.fileConcerned("F##2")->setStatus("OK from tape");
  EXPECT_EQ(nullptr, map.fileConcerned("/base/in/.usr/other.lab.OK"));
  map.removeEntry("other");
  EXPECT_EQ(1u, map.size());

  map.addEntry(request);
  EXPECT_EQ(1u, map.size());
  EXPECT_EQ("OK from tape", map.fileConcerned("/base/in/F##2.lab")->getStatus());
}

TEST(MorwickArchReqsMap, RemovingARequestLeavesANameHeldByAnotherRequest) {
  MorwickArchReqsMap map;
  MorwickArchiveRequest first = pending("F##2");
  // Only the global key clashes; the label and answer files lie under /elsewhere. Adding it must
  // leave F##2 with the first request, and removing it must not take that name along.
  MorwickArchiveRequest second("VOL", "F##2", "/elsewhere/F##2");  // same global key, other files
  map.addEntry(first);
  map.addEntry(second);
  MorwickArchiveRequest* kept = map.fileConcerned("F##2");
  ASSERT_EQ("/base/in/F##2", kept->getDataFile());
  map.removeEntry("/elsewhere/F##2.lab");
  EXPECT_EQ(kept, map.fileConcerned("F##2")) << "the global key still belongs to the first request";
  EXPECT_EQ(kept, map.fileConcerned("/base/in/.usr/F##2.lab.OK"));
  EXPECT_EQ(nullptr, map.fileConcerned("/elsewhere/.usr/F##2.lab.OK"));
  map.removeEntry("F##2");
  // Nothing may remain under any name of either request, so an entry the second one left behind
  // would show up here.
  EXPECT_TRUE(map.getMap().empty());
}

// Workers add while a status thread looks up and removes, as in an agent; every key
// must always lead to a request that carries that name, four keys per request.
TEST(MorwickArchReqsMap, KeepsFourKeysPerRequestUnderConcurrentUse) {
  MorwickArchReqsMap map;
  const int workers = 6;
  const int perWorker = 300;
  std::atomic<int> added(0);
  std::vector<std::thread> threads;
  // The integer division w / 2 pairs the workers: 0 and 1 use W0, 2 and 3 use W1, 4 and 5 use W2.
  // That makes 1800 adds for 900 distinct global keys.
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&map, &added, w] {
      for (int i = 0; i < perWorker; ++i) {
        // Two workers share each key set, so half the adds find every key taken.
        MorwickArchiveRequest request =
            pending("W" + std::to_string(w / 2) + "_" + std::to_string(i) + "##1");
        map.addEntry(request);
        ++added;
      }
    });
  }
  std::atomic<bool> addersDone(false);
  int removed = 0;
  std::thread status([&] {
    while (!addersDone) {
      // Visits only the even numbers of W0, so its odd ones and all of W1 and W2 are left alone.
      for (int i = 0; i < perWorker; i += 2) {
        MorwickArchiveRequest* request = map.fileConcerned("W0_" + std::to_string(i) + "##1");
        // The key may not have been added yet, or may already have been removed in an earlier
        // pass.
        if (request == nullptr) continue;
        request->setStatus("done");
        // Only this thread removes entries, so the request it found stays valid until this call.
        // After it the pointer must not be used again.
        map.removeEntry(request->getOkStatFile());
        ++removed;
      }
    }
  });
  for (std::thread& t : threads) t.join();
  // Set only after the adders have been joined; the status thread loops until it sees this flag,
  // so joining it first would never return.
  addersDone = true;
  status.join();
  EXPECT_EQ(workers * perWorker, added.load());

  std::map<MorwickArchiveRequest*, int> keysPerRequest;
  // The map is walked only after both kinds of thread have ended, because changes during the walk
  // could invalidate the iteration.
  for (const auto& entry : map.getMap()) {
    MorwickArchiveRequest* request = entry.second;
    const bool ownName =
        entry.first == request->getGlobalKey() || entry.first == request->getLabelFile() ||
        entry.first == request->getOkStatFile() || entry.first == request->getErrStatFile();
    EXPECT_TRUE(ownName) << entry.first;
    ++keysPerRequest[request];
  }
  for (const auto& count : keysPerRequest) EXPECT_EQ(4, count.second);
  EXPECT_EQ(map.getMap().size() / 4, keysPerRequest.size());
  EXPECT_EQ(map.size(), keysPerRequest.size());
  // Only a lower bound is possible: an even W0 key removed between the adds of its two workers
  // comes back with the second add. W1 and W2 alone guarantee 2 * 300 = 600 requests.
  EXPECT_GE(map.size(), static_cast<unsigned>(2 * perWorker))
      << "the key sets of W1 and W2 were never removed";

  std::vector<std::string> keys;
  // Works on a copy of the keys, since removing while walking the map would invalidate the
  // iteration. The first name of a request removes all four, so its other three removals meet
  // unknown keys and must do nothing.
  map.getKeys(keys);
  for (const std::string& key : keys) map.removeEntry(key);
  EXPECT_TRUE(map.getMap().empty());
}

}  // namespace
