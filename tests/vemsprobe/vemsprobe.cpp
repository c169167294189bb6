// Test driver of libvems: one task that listens on its poll directory and records
// what it receives, or that sends one message of each kind to a peer.
//
//   vemsprobe listen NAME POLLDIR EVENTS [INBOX]
//     Polls POLLDIR as task NAME until a plain message "quit" arrives. Every text and
//     file is appended to the file EVENTS as one line; files are kept under INBOX
//     (default POLLDIR) by their original name.
//   vemsprobe bench DIR
//     Measures messages per second through send and the poll loop against bare
//     system calls (same file system, backlogs of 100 and 2000 files) and deliveries
//     across file systems (to /dev/shm) against a shell loop of cp and mv.
//   vemsprobe send NAME POLLDIR PEER TEXT FILE [HOST]
//     Locates PEER through QUZ_CONFIG (user@host:dir) on HOST (default the own host),
//     which sends the connect (ctrl) message, then sends TEXT as a plain message and
//     FILE as a bulk message. Exit status 0 when all three were delivered.
// VERBOSE (0, 1, 2) sets the verbosity; the log goes to standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Mem.h"
#include "RCPW.h"
#include "merrowPath.h"

namespace {

int usage();

class ProbeTask : public RCPW {
 public:
  ProbeTask(const char* name, const char* polldir, int verbose, std::string events,
            std::string inbox)
      : RCPW(name, polldir, verbose, "-", nullptr, 0, 0),
        events_(std::move(events)),
        inbox_(std::move(inbox)) {}

  int received(const char* name, char* message, int length, int type, const char* id) override {
    RCPW::received(name, message, length, type, id);
    record("plain " + std::string(name) + " " + id + " " + std::string(message, length));
    if (std::strcmp(message, "quit") == 0) quit();
    return 0;
  }

  int received(const char* name, Mem& message, int type, char* id, const char* archiveName,
               const char* msgName, const char* origName) override {
    RCPW::received(name, message, type, id, archiveName, msgName, origName);
    record("bulk " + std::string(name) + " " + id + " " + std::to_string(type) + " " + origName +
           " " + archiveName);
    return 0;
  }

  int getArchFileName(const char*, char*, int, const char*, const char* curname, char* filename,
                      char* archiveName, int& deleteFlag, int& memFlags) override {
    std::snprintf(filename, 1024, "%s/%s", inbox_.c_str(), curname);
    std::strcpy(archiveName, filename);
    deleteFlag = 0;
    memFlags = 1;
    return 0;
  }

 private:
  void record(const std::string& line) {
    if (FILE* f = std::fopen(events_.c_str(), "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }

  std::string events_;
  std::string inbox_;
};

// Receives into an archive directory and drops each file at once: only the transport
// is measured.
class BenchTask : public RCPW {
 public:
  BenchTask(const char* polldir, const char* logdir, std::string archive)
      : RCPW("bench", polldir, 0, logdir, "bench.log", 0, 0), archive_(std::move(archive)) {}

  int received(const char*, Mem&, int, char*, const char* archiveName, const char*,
               const char*) override {
    ::unlink(archiveName);
    return 0;
  }
  int getArchFileName(const char*, char*, int, const char*, const char* curname, char* filename,
                      char* archiveName, int& deleteFlag, int& memFlags) override {
    std::snprintf(filename, 1024, "%s/%s", archive_.c_str(), curname);
    std::strcpy(archiveName, filename);
    deleteFlag = 0;
    memFlags = 0;
    return 0;
  }
  int sent(const char*, const Mem&, int) override { return 0; }

 private:
  std::string archive_;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::vector<std::string> makeFiles(const std::string& dir, int count) {
  ::mkdir(dir.c_str(), 0755);
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    std::string path = dir + "/f" + std::to_string(i) + ".fits";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs("small message", f);
      std::fclose(f);
    }
    files.push_back(path);
  }
  return files;
}

// Sends count files to the own task, then polls until every one is received.
double throughSendAndPoll(BenchTask& task, const std::vector<std::string>& files) {
  auto start = std::chrono::steady_clock::now();
  for (const std::string& f : files) {
    Mem file(f.c_str(), Mem::FILE_DEFAULTS, 0);
    task.send("bench", file, 1, 5, "B", 0);
  }
  int n = 1;
  while (n > 0) task.read(n);
  return files.size() / seconds(start);
}

double bareCalls(const std::vector<std::string>& files, const std::string& dir) {
  auto start = std::chrono::steady_clock::now();
  int i = 0;
  for (const std::string& f : files) {
    std::string target = dir + "/.b," + std::to_string(i++) + ".bulk";
    if (::link(f.c_str(), target.c_str()) != 0) continue;
    int fd = ::open(target.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
    ::unlink(target.c_str());
  }
  return files.size() / seconds(start);
}

int bench(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string dir = argv[2];
  const std::string poll = dir + "/poll", archive = dir + "/archive", bare = dir + "/bare";
  for (const std::string& d : {dir, poll, archive, bare}) ::mkdir(d.c_str(), 0755);
  BenchTask task(poll.c_str(), dir.c_str(), archive);
  if (task.status() != 0) return 1;
  for (int backlog : {100, 2000}) {
    auto files = makeFiles(dir + "/src" + std::to_string(backlog), backlog);
    double vems = throughSendAndPoll(task, files);
    double base = bareCalls(files, bare);
    std::printf(
        "same file system, %4d waiting: %8.0f msg/s through send+poll, %8.0f msg/s "
        "link+open+unlink, ratio %.3f\n",
        backlog, vems, base, vems / base);
  }
  char shm[] = "/dev/shm/vemsbench-XXXXXX";
  if (::mkdtemp(shm) == nullptr) return 1;
  ::chmod(shm, 0755);
  const int count = 2000;
  auto files = makeFiles(dir + "/xsrc", count);
  task.addTask("shm", nullptr, nullptr, shm);
  auto start = std::chrono::steady_clock::now();
  for (const std::string& f : files) {
    Mem file(f.c_str(), Mem::FILE_DEFAULTS, 0);
    task.send("shm", file, 1, 5, "B", 0);
  }
  double vems = count / seconds(start);
  std::string loop = "cd '" + dir + "/xsrc' && for f in *.fits; do cp -f \"$f\" '" +
                     std::string(shm) + "'/\"$f\".tmp && mv -f '" + std::string(shm) +
                     "'/\"$f\".tmp '" + std::string(shm) + "'/\"$f\".x; done";
  start = std::chrono::steady_clock::now();
  int rc = std::system(loop.c_str());
  double shell = count / seconds(start);
  std::printf(
      "across file systems, %d messages: %8.0f msg/s through send, %8.0f msg/s shell "
      "loop of cp and mv, ratio %.3f%s\n",
      count, vems, shell, vems / shell, rc == 0 ? "" : " (shell loop failed)");
  std::system(("rm -rf '" + std::string(shm) + "'").c_str());
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: vemsprobe listen NAME POLLDIR EVENTS [INBOX]\n"
               "       vemsprobe send NAME POLLDIR PEER TEXT FILE [HOST]\n"
               "       vemsprobe bench DIR\n");
  return 2;
}

int verbosity() {
  const char* v = std::getenv("VERBOSE");
  return v ? std::atoi(v) : 1;
}

int listen(int argc, char** argv) {
  if (argc < 5) return usage();
  ProbeTask task(argv[2], argv[3], verbosity(), argv[4], argc > 5 ? argv[5] : argv[3]);
  if (task.status() != 0) return 1;
  return task.mainLoop();
}

int sendAll(int argc, char** argv) {
  if (argc < 7) return usage();
  RCPW task(argv[2], argv[3], verbosity(), "-", nullptr, 0, 0);
  if (task.status() != 0) return 1;
  const char* peer = argv[4];
  const char* host = argc > 7 ? argv[7] : nullptr;
  if (task.connect(host, peer, 1) != 0) return 1;
  if (task.send(host, peer, argv[5], 1, 0, "rcp", 0) != 0) return 1;
  Mem file(argv[6], Mem::FILE_DEFAULTS, 0);
  if (file.status() != 0) {
    std::fprintf(stderr, "vemsprobe: cannot open %s\n", argv[6]);
    return 1;
  }
  return task.send(host, peer, file, 1, 5, "PROBE", 0) != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "listen") == 0) return listen(argc, argv);
  if (std::strcmp(argv[1], "send") == 0) return sendAll(argc, argv);
  if (std::strcmp(argv[1], "bench") == 0) return bench(argc, argv);
  return usage();
}
