// Shared pieces of the agent tests: INI files, work in a fresh child process (the
// INI properties are one per process), the replication queue rows of the stand-in
// database, and the messages of a task's queue.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DbServer.h"
#include "Files.h"
#include "MsgQueue.h"
#include "RepReqMsg.h"
#include "WaitFor.h"

namespace testsupport {

extern const char* const QUEUE_TABLE;
extern const char* const FILES_TABLE;

// section -> key -> value, written in this order.
typedef std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
    IniSections;

// Writes the INI text of sections to path with the given mode (owner-only by default,
// as the agent demands of a file holding the database password).
void writeIni(const std::string& path, const IniSections& sections, unsigned mode = 0600);

// The agent INI sections for a database fixture and an archive-server address.
IniSections agentIni(const testsupport::DbServer& db, const std::string& kestServers,
                     const std::string& targetDir, const std::string& reportDir,
                     const std::string& reportTime);

// Runs body in a forked child (its own INI properties and logging) and returns what
// it returned; "child failed: ..." when it threw or died.
std::string runIsolated(const std::function<std::string()>& body);

// Queue rows as the scheduler writes them, and their state.
void insertRequest(testsupport::DbServer& db, const std::string& fileId, int version = 0,
                   const std::string& disk = "", int status = 0, const std::string& message = "");
// "status|message" of each row of the file id, in order of submission.
std::vector<std::string> requestRows(testsupport::DbServer& db, const std::string& fileId);
int requestCount(testsupport::DbServer& db);
void clearRequests(testsupport::DbServer& db);

// Drains a queue: the messages in order, taken out of it (the caller releases them).
std::vector<RepReqMsg*> takeAll(MsgQueue& queue);
void releaseAll(std::vector<RepReqMsg*>& msgs);
// name.Z as the archive keeps it, made by the system's compress.
std::string compressedBytes(const std::string& workDir, const std::string& content);

}  // namespace testsupport
