// The archive-server ingestion client: a subscriber that hands every file it receives
// to the archive server cluster, records it as a symbolic link in its backlog directory
// once the archive server has it, and may delete its own copy afterwards. A file the
// archive server does not take is offered again, behind the files that came after it.
#pragma once

#include <iosfwd>
#include <map>
#include <string>

#include "VEMC.h"

class kesmoIngest : public VEMC {
 public:
  // Seconds between a failed delivery and the next poll.
  static constexpr int RETRY_WAIT_ = 30;

  kesmoIngest(const char* name, const char* id, const char* quzHost, const char* quzid,
              const char* quzData, const char* polldir, const char* backlogdir, int verbose,
              int priority, const char* logpath, const char* logname, const char* baddir,
              const char* kesmoServers, const char* kesmoHost, int kesmoPort, bool logdb,
              const char* where, FileType filetype, bool backlog, const char* backsince,
              const char* backto, int cleanup, int kesmoTimeout, int kesmoWait);
  ~kesmoIngest() override;

  using VEMC::received;
  int received(const char* name, Mem& message, int type, char* id, const char* archiveName,
               const char* msgName, const char* origName) override;
  int makeReportInfo(std::ostream& os) override;
  // Messages whose delivery failed lately come after all others.
  char** getDirectoryListing(const char* dir, const char* const* suffixes,
                             int (*compar)(const void*, const void*), int maxFiles) override;

 private:
  int deliver(const char* path, int type, std::string& reply);
  void linkDelivered(const char* id, const char* archiveName, const char* stored);

  const char* kesmoServers_;
  const char* kesmoHost_;
  int kesmoPort_;
  int cleanup_;
  int kesmoTimeout_;
  int kesmoWait_;
  // Message file -> time of its last failed delivery (s, the library's clock).
  std::map<std::string, double> failedAt_;
};
