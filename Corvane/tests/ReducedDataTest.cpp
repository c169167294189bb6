// Reduced files found by name on the fixture's FTP servers: the listing, the nights
// of a window, the three name patterns (Python's re as the oracle) and which files
// join the set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "ChildProcess.h"
#include "Files.h"
#include "FtpTestSupport.h"
#include "LogCapture.h"
#include "ReducedDataService.h"
#include "RemoteFileListRetriever.h"
#include "ScopedEnv.h"
#include "TimeStamp.h"

namespace {

using testsupport::FtpServer;
using testsupport::LogCapture;
using testsupport::writeFile;

// Works like mkdir -p for an absolute path. The search starts at index 1 to skip the leading
// slash, so "/a/b/sub" makes "/a", "/a/b" and, after the loop, "/a/b/sub". Results of mkdir are
// ignored because a parent that already exists is the normal case.
void makeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  ::mkdir(path.c_str(), 0755);
}

// Runs the same patterns and names through Python and through matchReduced, then compares the two
// outputs line by line. The names include near misses such as a lower-case "xa", a three-digit
// number, "xtar" in place of ".tar" and a name without a directory.
TEST(ReducedPatternTest, MatchesAsPythonsFullmatchDoes) {
  const char* const names[] = {
      "/red/2008-01-02/r.XA.2008-01-02T03:04:05.678_tpl_0003.fits",
      "/red/r.XA.2008-01-02T03:04:05.678_0003.tfits.Z",
      "/red/r.XA.2008-01-02T03:04:05.678_003.fits",
      "/red/r.xa.2008-01-02T03:04:05.678_0003.fits",
      "r.XA.2008-01-02T03:04:05.678_0003.fits",
      "/a/b/Taven.2008-01-02T03:04:05.678.tar",
      "/a/b/Taven.2008-01-02T03:04:05.678xtar",
      "/a/b/Taven.2008-01-02T03:04:05.678.tar.gz",
      "/a/Mirol.2008-01-02T03:04:05.678_red_1.fits.fz",
      "/a/Mirol.2008-01-02T03:04:05.678.fits",
      "/a/r.XA.2008-01-02T03:04:05.67_0003.fits",
      "/x/y/r.A1.2008-01-02T03:04:05.678_tpl_0003fits",
  };
  std::string program = "import re\npatterns = [";
  // The pattern texts come from the service itself, so a changed pattern reaches Python too. They
  // are pasted into r'...' literals, which a pattern containing a single quote would break.
  for (const std::string& p : ReducedDataService::patternTexts()) program += "r'" + p + "', ";
  program += "]\nnames = [";
  for (const char* n : names) program += std::string("'") + n + "', ";
  // The else belongs to the inner for: it prints "-" only when no pattern ended the loop with
  // break. The first matching pattern wins.
  program +=
      "]\nfor n in names:\n"
      "    for p in patterns:\n"
      "        m = re.fullmatch(p, n)\n"
      "        if m:\n"
      "            print(m.group(1) + '|' + m.group(2))\n"
      "            break\n"
      "    else:\n"
      "        print('-')\n";
  std::string oracle;
  ASSERT_EQ(0, testsupport::runProgram({"/usr/bin/python3", "-c", program}, "", &oracle)) << oracle;
  std::string ours;
  for (const char* n : names) {
    std::string productId, frameId;
    ours += ReducedDataService::matchReduced(n, productId, frameId) ? productId + "|" + frameId
                                                                    : std::string("-");
    ours += "\n";
  }
  EXPECT_EQ(oracle, ours);
  // Equal outputs alone would also pass if both sides matched nothing, so one expected pair is
  // pinned here.
  EXPECT_NE(std::string::npos,
            ours.find("r.XA.2008-01-02T03:04:05.678_tpl_0003|XA.2008-01-02T03:04:05.678"));
}

class RemoteListTest : public corvanetest::FtpSuite {};

TEST_F(RemoteListTest, ListsBelowDirectoriesByExactNameOrPrefix) {
  makeDirs(other("/a/b/sub/deeper"));
  for (const char* f :
       {"/a/b/f1", "/a/b/x1", "/a/b/x2", "/a/b/sub/f2", "/a/b/sub/deeper/f3", "/a/other"})
    writeFile(other(f), "");
  RemoteFileListRetriever lister;
  using List = std::vector<std::string>;
  // Listings are compared without regard to the order in which the entries arrive.
  auto sorted = [](List l) {
    std::sort(l.begin(), l.end());
    return l;
  };
  EXPECT_EQ(sorted({"/a/b/f1", "/a/b/sub/deeper/f3", "/a/b/sub/f2", "/a/b/x1", "/a/b/x2"}),
            sorted(lister.getFilenames("127.0.0.2:/a/b/")));
  EXPECT_EQ(sorted({"/a/b/f1", "/a/b/sub/deeper/f3", "/a/b/sub/f2", "/a/b/x1", "/a/b/x2"}),
            sorted(lister.getFilenames("127.0.0.2:/a/b")));
  // A trailing * selects by prefix, so f1 and the files below sub are left out.
  EXPECT_EQ(sorted({"/a/b/x1", "/a/b/x2"}), sorted(lister.getFilenames("127.0.0.2:/a/b/x*")));
  EXPECT_EQ(List{"/a/b/f1"}, lister.getFilenames(FtpServer::OTHER_HOST, "/a/b/f1"));
  // A relative path comes back relative, without a slash put in front.
  EXPECT_EQ(List{"a/other"}, lister.getFilenames(FtpServer::OTHER_HOST, "a/other"));
  EXPECT_TRUE(lister.getFilenames("no colon here").empty());
  EXPECT_TRUE(lister.getFilenames("127.0.0.2:/missing/dir/").empty());
}

class ReducedDataTest : public corvanetest::FtpSuite {
 protected:
  static RawDataProduct frame(const std::string& id) { return RawDataProduct(id); }
  static std::string frameId(const std::string& prefix, double mjd) {
    return prefix + "." + TimeStamp(mjd).getTimeStamp();
  }
  // Puts an empty file where the search looks for it: root, then the night of the date, then the
  // name.
  void reducedFile(const std::string& root, double nightMjd, const std::string& name) {
    const std::string dir = root + "/" + TimeStamp(nightMjd).getNight();
    makeDirs(dir);
    writeFile(dir + "/" + name, "");
  }
};

TEST_F(ReducedDataTest, NightsOfTheWindowAndOnlyFramesOfTheSet) {
  std::set<RawDataProduct> set;
  const std::string a = frameId("XA", 100.3), b = frameId("XB", 101.3), c = frameId("XC", 102.3);
  // substr(3) drops "XB.", which leaves the timestamp of b behind the new prefix.
  const std::string taven = "Taven." + b.substr(3);  // an instrument archive named after it
  for (const std::string& id : {a, b, c, taven}) set.insert(frame(id));
  reducedFile(other("/red"), 100.3, "r." + a + "_0001.fits");
  reducedFile(other("/red"), 100.3, "r.XZ.2008-01-02T03:04:05.678_0001.fits");  // not in the set
  reducedFile(other("/red"), 100.3, "notes.txt");
  reducedFile(other("/red"), 101.3, "r." + b + "_tpl_0002.fits");
  reducedFile(other("/red"), 102.3, "r." + c + "_0003.fits");
  reducedFile(third("/pipe"), 101.3, taven + ".tar");

  testing::internal::CaptureStdout();
  LogCapture log;
  ReducedDataService().findReducedFiles("P1", 100.3, 102.0, set,
                                        {"127.0.0.2:/red", "127.0.0.3:/pipe", "nocolon"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Badly formatted string: nocolon\n")) << out;
  // The malformed location is counted too: its listing is logged for both nights before the text
  // is turned down. The nights are those of 100.3 and 101.3, as 102.3 lies beyond 102.0.
  EXPECT_EQ(6, log.count("Retrieving file list from"));  // two nights, three locations

  // The pointers refer to elements of the set, so the map is filled only after the search has
  // added its files.
  std::map<std::string, const RawDataProduct*> byId;
  for (const RawDataProduct& p : set) byId[p.dpId_] = &p;
  // Four frames to begin with, plus the files of a, b and taven. The XZ file, notes.txt and the
  // file of c do not join.
  EXPECT_EQ(7u, set.size());
  // The id is the file name without ".fits". An absent id gives a null pointer here, since
  // operator[] adds an empty entry; the check for c below uses count() instead.
  const RawDataProduct* ra = byId["r." + a + "_0001"];
  ASSERT_NE(nullptr, ra);
  EXPECT_EQ("PROD", ra->dpCat_);
  EXPECT_EQ("127.0.0.2", ra->magDiskFile_.magDisk_.diskName_);
  EXPECT_EQ("/red/" + std::string(TimeStamp(100.3).getNight()) + "/r." + a + "_0001.fits",
            ra->magDiskFile_.fname_);
  EXPECT_NEAR(100.3, ra->mjdObs_, 1e-6);
  EXPECT_NE(nullptr, byId["r." + b + "_tpl_0002"]);
  // A tar file keeps its suffix in the id, which keeps it apart from the frame taven already in
  // the set.
  ASSERT_NE(nullptr, byId[taven + ".tar"]);
  EXPECT_EQ("127.0.0.3", byId[taven + ".tar"]->magDiskFile_.magDisk_.diskName_);
  EXPECT_EQ(0u, byId.count("r." + c + "_0003"));  // the night of 102.3 is past the window
  EXPECT_TRUE(log.has("refers to " + a + ": adding it to the package"));
}

TEST_F(ReducedDataTest, AnEndInTheFutureIsCutToNow) {
  const double start = 54466.3;
  // With now at start + 1.5, the nights of start and start + 1 remain of the 30 days asked for.
  // One location then gives two listings.
  testsupport::ScopedEnv now("TIMESTAMP_NOW", std::to_string(TimeStamp(start + 1.5).unixTime()));
  std::set<RawDataProduct> set;
  LogCapture log;
  ReducedDataService().findReducedFiles("P1", start, start + 30, set, {"127.0.0.2:/red"});
  EXPECT_EQ(2, log.count("Retrieving file list from"));
}

}  // namespace
