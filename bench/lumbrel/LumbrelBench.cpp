// Lumbrel's one-shot mode: 300 frames, each ingested by its own `Lumbrel -file` run,
// against the statements those runs sent (taken from the server's journal) replayed
// by a plain DB-Library loop on one connection. Rounds interleaved, medians of 5.
// One result line on the screen; everything else goes to lumbrel_bench.log in the
// working directory.
#include <fcntl.h>
#include <fitsio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "DbServer.h"
#include "DbrcHome.h"
#include "TdsClient.h"
#include "TempDir.h"
#include "VemsTestEnv.h"

extern char** environ;

namespace {

constexpr int FRAMES = 300;
constexpr int ROUNDS = 5;
const char* const NIGHT = "2007-03-04";

double seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return bench::secondsSince(start);
}

// cfitsio calls return at once when status is already set, so writeFrame can make its calls in a
// row and check once at the end.
void check(int status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string("cfitsio: ") + what);
}

// A frame as an instrument writes it: the keywords of the frame row, a light path,
// a few detector keywords for the keyword and instrument tables, and one extension.
void writeFrame(const std::string& path, int n) {
  ::unlink(path.c_str());
  fitsfile* f = nullptr;
  int status = 0;
  fits_create_file(&f, path.c_str(), &status);
  long axes[2] = {64, 64};
  fits_create_img(f, SHORT_IMG, 2, axes, &status);
  auto text = [&](const char* name, const std::string& value) {
    fits_write_key(f, TSTRING, name, const_cast<char*>(value.c_str()), "", &status);
  };
  auto number = [&](const char* name, double value) {
    fits_write_key(f, TDOUBLE, name, &value, "", &status);
  };
  auto integer = [&](const char* name, int value) {
    fits_write_key(f, TINT, name, &value, "", &status);
  };
  text("TELESCOP", "ZEB-T1");
  text("INSTRUME", "KVT");
  text("OBJECT", "NGC 0000 field " + std::to_string(n));
  number("RA", 10.5 + n * 0.001);
  number("DEC", -30.25);
  number("MJD-OBS", 54163.2 + n * 0.0001);
  number("EXPTIME", 30.0);
  text("ORIGFILE", "KVT_" + std::to_string(n) + ".fits");
  integer("HIERARCH ZEB OBS ID", 1000 + n);
  text("HIERARCH ZEB OBS NAME", "bench-ob");
  text("HIERARCH ZEB OBS PROG ID", "060.A-9000(A)");
  integer("HIERARCH ZEB OBS TPLNO", 1);
  // Cycles through 1 to 10: frame 9 gets 10 and frame 10 gets 1 again.
  integer("HIERARCH ZEB TPL EXPNO", n % 10 + 1);
  text("HIERARCH ZEB DPR CATG", "SCIENCE");
  text("HIERARCH ZEB DPR TYPE", "OBJECT");
  text("HIERARCH ZEB DPR TECH", "IMAGE");
  text("HIERARCH ZEB DET ID", "KVTCCD");
  text("HIERARCH ZEB DET CHIP1 ID", "CCD-7");
  number("HIERARCH ZEB DET DIT", 30.0);
  integer("HIERARCH ZEB DET NDIT", 1);
  integer("HIERARCH ZEB DET EXP NO", n);
  number("HIERARCH ZEB TEL AIRM START", 1.2);
  text("HIERARCH ZEB INS MODE", "IMG");
  text("HIERARCH ZEB INS FILT1 NAME", "B");
  text("HIERARCH ZEB INS SLIT1 NAME", "S1");
  // With no axes the extension is a header without data, and the values in axes are not used.
  // EXTNO goes into this new extension, because cfitsio moves to the one it creates.
  fits_create_img(f, SHORT_IMG, 0, axes, &status);
  integer("EXTNO", 1);
  fits_close_file(f, &status);
  check(status, path.c_str());
}

// With testHooks the server keeps the journal that capturedStatements reads; the timed server runs
// without it, so journalling does not weigh on either side.
testsupport::DbServer::Options serverOptions(bool testHooks) {
  testsupport::DbServer::Options o;
  o.schemaFiles = {OBSERVATIONS_SCHEMA, BREL_SCHEMA, AMBIENT_SCHEMA};
  o.database = "observations";
  o.testHooks = testHooks;
  return o;
}

// The instrument's keyword selection and one instrument table.
void describeInstrument(testsupport::DbServer& db) {
  // Needed on each new server before the first frame. Besides the frame's id, kvt_frames has one
  // column for each of the three keywords mapped to it below.
  db.query(
      "create table kvt_frames (dp_id varchar(64) not null, det_dit float null, "
      "ins_mode varchar(32) null, tpl_expno int null)");
  db.query("create unique index kvt_frames_id on kvt_frames (dp_id)");
  db.query("insert into obs_tables (name, instrume) values ('kvt_frames', 'KVT')");
  db.query("insert into obs_tables (name, instrume) values ('dp_keywords', 'KVT')");
  db.query(
      "insert into obs_columns (tname, name, type, keyword) values "
      "('kvt_frames', 'det_dit', 'float', 'HIERARCH ZEB DET DIT')");
  db.query(
      "insert into obs_columns (tname, name, type, keyword) values "
      "('kvt_frames', 'ins_mode', 'varchar', 'HIERARCH ZEB INS MODE')");
  db.query(
      "insert into obs_columns (tname, name, type, keyword) values "
      "('kvt_frames', 'tpl_expno', 'int', 'HIERARCH ZEB TPL EXPNO')");
  // Where the rows above name one keyword each, this one holds a pattern, which as a regular
  // expression matches names such as ZEB DET DIT.
  db.query(
      "insert into obs_columns (tname, name, type, keyword) values "
      "('dp_keywords', 'keyword', 'varchar', '^ZEB (DET|DPR) ')");
}

// Has to run before each timed ingest or replay, since the same frames come every time and the
// checks in main expect frameRows to be exactly FRAMES.
void emptyFrameTables(testsupport::DbServer& db) {
  for (const char* table :
       {"observations..data_products", "observations..dp_headers", "observations..dp_keywords",
        "observations..kvt_frames", "brel..mdfiles"})
    db.query(std::string("delete from ") + table);
}

size_t frameRows(testsupport::DbServer& db) {
  const auto r = db.query("select count(*) from observations..data_products");
  return r.empty() ? 0 : std::stoul(r.front());
}

// The directory tree, frame files and environment shared by the runs. The frames are written once,
// in the constructor, and read again in every round; login then ties the world to one server at a
// time.
struct World {
  testsupport::TempDir dir{"lumbrel-bench"};
  testsupport::DbrcHome home;
  std::vector<std::string> frames;

  World() {
    ::mkdir((dir / "data").c_str(), 0755);
    ::mkdir((dir / "data/" + NIGHT).c_str(), 0755);
    ::mkdir((dir / "log").c_str(), 0755);
    ::mkdir((dir / "quz").c_str(), 0755);
    for (int n = 0; n < FRAMES; ++n) {
      char name[64];
      // Frame 75 becomes KVT.2007-03-04T05:01:15.000.fits. The names stay distinct and valid as
      // times up to 3,600 frames.
      std::snprintf(name, sizeof name, "KVT.%sT05:%02d:%02d.000.fits", NIGHT, n / 60, n % 60);
      frames.push_back(dir / ("data/" + std::string(NIGHT) + "/" + name));
      writeFrame(frames.back(), n);
    }
  }
  // Call it once a server is up and before ingestAll. An empty envp_ is the sign for run to build
  // the environment anew, so the runs do not keep the previous server's settings.
  void login(testsupport::DbServer& db) {
    home.writeDbrc("TESTSRV observations " + db.user() + " " +
                   testsupport::DbrcHome::encipher(db.password()) + " DPREP\n");
    // Each server has its own freetds.conf, named in this process's environment.
    environment_.clear();
    envp_.clear();
  }
  // One one-shot run per frame, in turn, as an operator's loop does. Spawned and
  // waited for directly: a polling wait would add its interval to every frame.
  void ingestAll() {
    for (std::string& frame : frames) run({"-file", frame, "-logname", dir / "log/lumbrel.log"});
  }
  // Loading and ending the program alone, for the log: the floor of every run.
  void startOnly(int runs) {
    for (int n = 0; n < runs; ++n) run({"-version", "1"});
  }
  void run(const std::vector<std::string>& args) {
    if (envp_.empty()) makeEnvironment();
    // texts has to be complete before argv takes pointers into it, as a later insertion could move
    // the strings. The null pointer ends the list, as posix_spawn requires.
    std::vector<std::string> texts = {LUMBREL_BIN};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = dir / "lumbrel.out";
    // The actions take effect in this order: standard output is opened first, then standard error
    // is made a copy of it, so both land in one file. Append mode keeps the output of earlier
    // runs.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    pid_t pid = 0;
    int status = 0;
    // posix_spawn returns an error number, with 0 for success. The chain stops at the first
    // failure, so nothing is waited for when no child was started; a child ended by a signal
    // counts as failed.
    const bool ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp_.data()) == 0 &&
                    ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) throw std::runtime_error("Lumbrel failed: " + texts[1] + " " + texts[2]);
  }

 private:
  void makeEnvironment() {
    const char* path = std::getenv("PATH");
    std::map<std::string, std::string> env = {
        {"HOST", "wshost"},
        {"USER", vemstest::ownUser()},
        {"TZ", "UTC"},
        {"QUZ_DATA", dir / "data"},
        {"QUZ_LOG", dir.path()},
        {"QUZ_CONFIG", vemstest::ownUser() + "@wshost:" + dir / "quz"},
        {"STANDIN_DOWN_HOSTS", dir / "down-hosts"},
        {"PATH", std::string(RSH_STANDIN_BIN) + ":" + (path ? path : "/usr/bin:/bin")}};
    // Inherited entries are kept except those the map sets: an inherited TZ=CET is dropped here
    // and TZ=UTC added below, so the two do not compete.
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (env.count(entry.substr(0, entry.find('='))) == 0) environment_.push_back(entry);
    }
    for (const auto& [name, value] : env) environment_.push_back(name + "=" + value);
    // Pointers are taken after the last push_back, because growth of environment_ may move its
    // strings and leave earlier pointers dangling. environment_ must stay unchanged as long as
    // envp_ is in use.
    for (std::string& t : environment_) envp_.push_back(t.data());
    envp_.push_back(nullptr);
  }

  std::vector<std::string> environment_;
  std::vector<char*> envp_;
};

// Every batch the runs sent, in order, as the server received it.
std::vector<std::string> capturedStatements(World& world) {
  // This server lives until the function returns, so main has to call login again for the next
  // one.
  testsupport::DbServer db(serverOptions(true));
  describeInstrument(db);
  world.login(db);
  world.ingestAll();
  std::vector<std::string> batches;
  for (const auto& e : db.journal())
    if (e.kind == "batch") batches.push_back(e.text);
  if (frameRows(db) != FRAMES) throw std::runtime_error("the capture run lost frames");
  return batches;
}

void replay(testsupport::DbServer& db, const std::vector<std::string>& batches) {
  testsupport::TdsClient::Login login;
  login.server = db.serverName();
  login.user = db.user();
  login.password = db.password();
  login.database = "observations";
  auto client = testsupport::TdsClient::connect(login);
  DBPROCESS* p = client->handle();
  for (const std::string& sql : batches) {
    // A failed statement is part of the load too (a second dp_keywords row, ...).
    if (dbcmd(p, sql.c_str()) != SUCCEED || dbsqlexec(p) != SUCCEED) continue;
    // DB-Library refuses a new command while results are pending, so the result sets and their
    // rows are read off before the next batch; the values themselves are not used.
    while (dbresults(p) == SUCCEED)
      while (dbnextrow(p) != NO_MORE_ROWS) {
      }
  }
}

}  // namespace

int main() {
  const bench::BenchLog log("lumbrel_bench");
  const std::string operation = "Lumbrel -file, " + std::to_string(FRAMES) + " frames";
  try {
    World world;
    const std::vector<std::string> batches = capturedStatements(world);
    std::cerr << FRAMES << " frames: " << batches.size() << " batches captured\n";

    testsupport::DbServer db(serverOptions(false));
    describeInstrument(db);
    world.login(db);
    std::vector<double> project, anchor, start;
    for (int round = 0; round < ROUNDS; ++round) {
      // Emptying and counting stay outside the timed calls, so neither side pays for them.
      emptyFrameTables(db);
      project.push_back(seconds([&] { world.ingestAll(); }));
      if (frameRows(db) != FRAMES) throw std::runtime_error("Lumbrel lost frames");
      emptyFrameTables(db);
      anchor.push_back(seconds([&] { replay(db, batches); }));
      if (frameRows(db) != FRAMES) throw std::runtime_error("the replay lost frames");
      // Fifty starts are timed together and divided, which gives seconds per start.
      start.push_back(seconds([&] { world.startOnly(50); }) / 50);
      std::cerr << "round " << round + 1 << ": Lumbrel " << project.back() << " s, replay "
                << anchor.back() << " s, start alone " << start.back() * 1000 << " ms\n";
    }
    // Seconds for all the frames: a median of 3 s would be 10 ms a frame and 100 frames/s.
    const double p = bench::median(project), a = bench::median(anchor);
    std::cerr << "medians: Lumbrel " << p * 1000 / FRAMES << " ms a frame, replay "
              << a * 1000 / FRAMES << " ms a frame, start alone (-version) "
              << bench::median(start) * 1000 << " ms\n";
    log.result(bench::resultLine(operation, FRAMES / p, "plain DB-Library loop", FRAMES / a,
                                 "frames/s", 0.3));
  } catch (const std::exception& e) {
    std::cerr << "failed: " << e.what() << "\n";
    // A failed run still gives its one result line, with the reason and the log's path, and the
    // exit status is 1.
    log.result(operation + ": failed (" + e.what() + "), see " + log.path());
    return 1;
  }
  return 0;
}
