// A night of 2,000 frames with two extensions each, extensions enabled: frames per
// second of the header download against the stand-in server, and of the same night
// query fetched by bsqldb into a file and inflated by a plain zlib loop, in
// interleaved rounds, medians. The difference is mostly the download's second,
// per-frame query pass (one statement per header, sent in batches, as the download
// holds no more than one compressed header at a time) and the header files it creates.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "CDCBusinessLogic.h"
#include "ChildProcess.h"
#include "DbServer.h"
#include "DravelEnvironment.h"
#include "DravelLogFile.h"
#include "Files.h"
#include "FitsFrame.h"
#include "ScopedEnv.h"

namespace {

constexpr int FRAMES = 2000;
constexpr int ROUNDS = 5;

std::string frameId(int i) {
  char id[64];
  // 15 s apart from 12:00: the whole night lies within the window of 2010-05-03.
  const int s = i * 15;
  std::snprintf(id, sizeof id, "INSTR.2010-05-0%dT%02d:%02d:%02d.000",
                12 * 3600 + s >= 86400 ? 4 : 3, (12 + s / 3600) % 24, s / 60 % 60, s % 60);
  return id;
}

int nibble(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// The plain way: the night query by bsqldb into a file, each header inflated by zlib.
size_t plainNight(testsupport::DbServer& db, const testsupport::TempDir& fits, int& rc) {
  std::string output;
  rc = testsupport::runProgram(
      {"/usr/bin/bsqldb", "-S", db.serverName(), "-U", db.user(), "-P", db.password(), "-i",
       fits.file("night.sql"), "-o", fits.file("night.out")},
      "", &output, 600000);
  if (rc != 0) std::cerr << "bsqldb: " << output << "\n";
  std::ifstream outFile(fits.file("night.out"));
  std::stringstream outText;
  outText << outFile.rdbuf();
  std::istringstream rows(outText.str());
  size_t inflated = 0;
  std::vector<unsigned char> in, out;
  for (std::string line; std::getline(rows, line);) {
    // Columns are padded with blanks; the image is the last one, as 0x... text.
    const size_t at = line.rfind(" 0x");
    if (at == std::string::npos) continue;
    std::string hex = line.substr(at + 1);
    if (hex.compare(0, 2, "0x") == 0) hex.erase(0, 2);
    if (hex.empty() || hex.size() % 2 != 0) continue;
    in.resize(hex.size() / 2);
    for (size_t k = 0; k < in.size(); ++k) {
      in[k] = static_cast<unsigned char>(nibble(hex[2 * k]) << 4 | nibble(hex[2 * k + 1]));
    }
    out.resize(in.size() * 40);
    uLongf length = out.size();
    if (uncompress(out.data(), &length, in.data(), in.size()) == Z_OK) ++inflated;
  }
  if (inflated == 0) std::cerr << "bsqldb output: " << outText.str().substr(0, 400) << "\n";
  return inflated;
}

}  // namespace

int main() {
  const bench::BenchLog log("dravel_header_download_bench");
  DravelLogFile dravelLog(ZEL_WARN_LOG_LEVEL);
  testsupport::TempDir fits("dravelbench");
  DravelEnvironment env(true, false);
  testsupport::DbServer::Options options;
  options.schemaFiles = {ZEL_SOURCE_DIR "/db/observations.sql", ZEL_SOURCE_DIR "/db/trosk70.sql"};
  // As production runs: no statement journal and fault hooks, which cost the server
  // work on each of the download's statements and on the anchor's one.
  options.testHooks = false;
  testsupport::DbServer db(options);

  const FitsFrame frame(
      fits.path(), {"INSTR.proto", "SCIENCE", "2010-05-03T12:00:00", 1, 1, "076.C-0123(B)", 2});
  std::vector<std::string> blocks;
  for (const std::string& h : frame.headers()) {
    blocks.push_back(FitsFrame::hexLiteral(FitsFrame::compressed(h)));
  }
  std::string sql;
  for (int i = 0; i < FRAMES; ++i) {
    for (size_t u = 0; u < blocks.size(); ++u) {
      sql += "insert into observations..dp_headers values ('" + frameId(i) + "', " +
             std::to_string(u) + ", " + blocks[u] + ")\n";
    }
    if (i % 200 == 199) {
      db.query(sql);
      sql.clear();
    }
  }
  db.query("insert into trosk70..sched_rep values ('076.C-0123(B)', 's')");

  CDCBusinessLogic logic(env.conf(), db.serverName(), db.user(), db.password());
  testsupport::writeFile(fits.file("night.sql"), logic.createRequest("2010-05-03") + "\n");
  const std::string night = env.hdr() + "/2010-05-03";
  std::vector<double> project, anchor;
  bool whole = true;
  for (int round = 0; round < ROUNDS; ++round) {
    // Each round is a first download of the night. The previous round's night is moved
    // aside, not removed, until the end: thousands of files deleted seconds before make
    // the file system skip their inodes at every creation, which a night's first
    // download in operation (a day after anything of its kind was removed) never meets.
    if (std::filesystem::exists(night)) {
      std::filesystem::rename(night, fits.file("night." + std::to_string(round)));
    }
    auto start = std::chrono::steady_clock::now();
    logic.downloadHeaders("2010-05-03", true);
    project.push_back(FRAMES / bench::secondsSince(start));
    const size_t files = testsupport::entryNames(night).size();

    start = std::chrono::steady_clock::now();
    int rc = 0;
    const size_t inflated = plainNight(db, fits, rc);
    anchor.push_back(FRAMES / bench::secondsSince(start));
    std::cerr << "round " << round + 1 << ": header download " << project.back() << " frames/s ("
              << files << " files), bsqldb + zlib " << anchor.back() << " frames/s (" << inflated
              << " headers, bsqldb status " << rc << ")\n";
    whole = whole && files == static_cast<size_t>(FRAMES) && rc == 0 &&
            inflated == static_cast<size_t>(FRAMES * 3);
  }
  log.result(bench::resultLine(
      "dravel header download, " + std::to_string(FRAMES) + " frames with two extensions",
      bench::median(project), "bsqldb + zlib", bench::median(anchor), "frames/s", 0.5));
  return whole ? 0 : 1;
}
