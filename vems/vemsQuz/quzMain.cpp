// quz: the data handling server.
#include <cstdio>
#include <memory>

#include "QUZ.h"
#include "QUZDiskSpace.h"
#include "QuzCommandLine.h"
#include "merrowMessages.h"

int main(int argc, char** argv) {
  QuzOptions o;
  const int rc = parseQuzOptions(argc, argv, o);
  if (rc != 0) return rc;
  // The version has been printed by now; the environment is not checked for it.
  if (o.version) return 0;
  // Before anything is built, so that the refusal reaches the terminal.
  if (getEnvForDiskSpaceHandling() != 0) return error("can't start quz", "", 0);
  // Set before the server is built, so that the constructor and the backlog replay already find
  // the choice in place.
  if (o.useThreads) RCPW::setUsePthreads(true);
  // An empty option becomes a null pointer. The pointers lead into o, which must stay unchanged
  // while they are in use.
  auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  std::unique_ptr<QUZ> quz(new QUZ(
      o.taskName.c_str(), text(o.id), text(o.quzHost), text(o.quzId), o.quzData.c_str(),
      o.polldir.c_str(), o.verbose, 400, o.logpath.c_str(), text(o.checkCommand), o.baddir.c_str(),
      o.logdb, o.taskName.c_str(), o.backlog, o.backsince.c_str(), o.backto.c_str(), o.fileType));
  if (quz->status() != 0) return error("error initializing QUZ", o.taskName.c_str(), 0);
  quz->reportInfo(nullptr);
  quz->replayBacklog();
  quz->mainLoop();
  // Destroys the server while the options its arguments point into still exist.
  quz.reset();
  return 0;
}
