// Scripted stand-in of the data handling server, for the tests of its clients: an RCPW
// that takes the clients' connect messages, records every message it receives and,
// on cue, sends texts and files to a client.
//
//   quzpeer NAME POLLDIR EVENTS CUEDIR
//     Polls POLLDIR as task NAME. Each received text is appended to EVENTS as
//     "plain FROM TEXT" (new lines written as \n), each file as "bulk FROM ID TYPE FILE".
//     A cue is a file in CUEDIR, taken in name order and removed once acted on:
//       "plain TO\n" followed by the text to send (tabs as they are), or
//       "bulk TO ID TYPE PATH\n": the file PATH sent with that id and file type, or
//       "quit\n".
//     After each cue "sent STATUS FIRSTLINE" is appended to EVENTS.
// VERBOSE (0, 1, 2) sets the verbosity; the log goes to standard output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Mem.h"
#include "RCPW.h"

namespace {

class QuzPeer : public RCPW {
 public:
  QuzPeer(const char* name, const char* polldir, int verbose, std::string events, std::string cues)
      : RCPW(name, polldir, verbose, "-", nullptr, 0, 0),
        events_(std::move(events)),
        cues_(std::move(cues)) {}

  int received(const char* name, char* message, int length, int, const char*) override {
    std::string text(message, static_cast<size_t>(length));
    std::string shown;
    for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    record("plain " + std::string(name) + " " + shown);
    return 0;
  }

  int received(const char* name, Mem&, int type, char* id, const char*, const char*,
               const char* origName) override {
    record("bulk " + std::string(name) + " " + id + " " + std::to_string(type) + " " + origName);
    return 0;
  }

  // A short idle step: cues are acted on at once.
  int handleWait() override {
    ::usleep(20000);
    for (const std::string& cue : pendingCues()) act(cue);
    return 0;
  }

 private:
  std::vector<std::string> pendingCues() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(cues_.c_str())) {
      while (struct dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void act(const std::string& cueName) {
    const std::string path = cues_ + "/" + cueName;
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    ::unlink(path.c_str());
    const std::string content = all.str();
    const size_t newline = content.find('\n');
    const std::string head = content.substr(0, newline);
    const std::string rest = newline == std::string::npos ? "" : content.substr(newline + 1);
    std::istringstream words(head);
    std::string kind, to;
    words >> kind >> to;
    int status = 1;
    if (kind == "plain") {
      status = send(to.c_str(), rest.c_str(), 1, 0, "rcp", 0);
    } else if (kind == "bulk") {
      std::string id, file;
      int type = 0;
      words >> id >> type >> file;
      Mem message(file.c_str(), Mem::FILE_DEFAULTS, 0);
      if (message.status() == 0) status = send(to.c_str(), message, 1, type, id.c_str(), 0);
    } else if (kind == "quit") {
      status = 0;
      quit();
    }
    record("sent " + std::to_string(status) + " " + head);
  }

  void record(const std::string& line) {
    if (FILE* f = std::fopen(events_.c_str(), "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }

  std::string events_;
  std::string cues_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: quzpeer NAME POLLDIR EVENTS CUEDIR\n");
    return 2;
  }
  const char* v = std::getenv("VERBOSE");
  QuzPeer peer(argv[1], argv[2], v ? std::atoi(v) : 1, argv[3], argv[4]);
  if (peer.status() != 0) return 1;
  return peer.mainLoop();
}
