/*
 * Builds the surroundings an agent test needs and reads back what the agent left there. agentIni
 * composes the settings and writeIni puts them in a file, while the row functions run plain SQL on
 * the same queue table those settings name, so agent and test meet in one table. runIsolated runs
 * part of a test in a forked child and brings its answer back as text through a pipe. Messages
 * drained by takeAll belong to the caller until releaseAll releases them.
 */
#include "AgentTestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ProgramRunner.h"

namespace testsupport {

const char* const QUEUE_TABLE = "replication..replication_requests";
const char* const FILES_TABLE = "kest..kest_files";

namespace fs = std::filesystem;

void writeIni(const std::string& path, const IniSections& sections, unsigned mode) {
  std::ostringstream text;
  for (const auto& section : sections) {
    text << "[" << section.first << "]\n";
    for (const auto& entry : section.second) text << entry.first << "=" << entry.second << "\n";
    text << "\n";
  }
  {
    // The inner scope closes the stream, so the text is written out before the mode is set; chmod
    // gives exactly this mode, whatever the umask.
    std::ofstream out(path, std::ios::trunc);
    out << text.str();
  }
  ::chmod(path.c_str(), mode);
}

IniSections agentIni(const testsupport::DbServer& db, const std::string& kestServers,
                     const std::string& targetDir, const std::string& reportDir,
                     const std::string& reportTime) {
  // The order of the sections counts: AgentProcessTest replaces the Logging entries through index
  // 1.
  return {
      {"General", {{"ClientID", "TESTCLIENT"}}},
      {"Logging", {{"Control", "STDERR"}}},
      {"Reporting", {{"Directory", reportDir}, {"Time", reportTime}}},
      {"Database",
       {{"Server", db.serverName()},
        {"User", db.user()},
        {"Password", db.password()},
        {"RepQTable", QUEUE_TABLE},
        {"KestFilesTable", FILES_TABLE}}},
      {"KEST", {{"SrcServerList", kestServers}}},
      {"Tasks",
       {{"RepQMonPollTime", "0.2"},
        {"NoOfKESTToLocalTasks", "2"},
        {"KESTToLocalTargetDir", targetDir},
        {"KESTToLocalUniqueName", "0"}}},
  };
}

std::string runIsolated(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    try {
      result = body();
    } catch (const std::exception& e) {
      result = std::string("child failed: ") + e.what();
    } catch (...) {
      result = "child failed: unknown exception";
    }
    const char* data = result.data();
    size_t left = result.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], data, left);
      if (n <= 0) break;
      data += n;
      left -= static_cast<size_t>(n);
    }
    ::close(fds[1]);
    _exit(0);  // threads of the child's agent may still run
  }
  ::close(fds[1]);
  // The parent's own write end is closed by now; were it open, read would never return 0 and the
  // loop would not end. Reading comes before waitpid because a child whose result exceeds what the
  // pipe holds blocks in write until it is read.
  std::string result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof(buffer))) > 0)
    result.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child failed: died with status " + std::to_string(status);
  return result;
}

void insertRequest(testsupport::DbServer& db, const std::string& fileId, int version,
                   const std::string& disk, int status, const std::string& message) {
  std::string columns = "file_id, status_id";
  std::string values = "'" + fileId + "', " + std::to_string(status);
  // Optional columns are named only when set, leaving the others to the table: insertRequest(db,
  // "FRAME1") names just file_id and status_id, with 'FRAME1' and 0.
  if (version != 0) {
    columns += ", file_version";
    values += ", " + std::to_string(version);
  }
  if (!disk.empty()) {
    columns += ", disk_id";
    values += ", '" + disk + "'";
  }
  if (!message.empty()) {
    columns += ", message";
    values += ", '" + message + "'";
  }
  db.query(std::string("insert into ") + QUEUE_TABLE + " (" + columns + ") values (" + values +
           ")");
}

std::vector<std::string> requestRows(testsupport::DbServer& db, const std::string& fileId) {
  std::vector<std::string> rows =
      db.query(std::string("select status_id, message from ") + QUEUE_TABLE + " where file_id = '" +
               fileId + "' order by submission_time");
  for (std::string& row : rows) {
    // Columns come tab-separated and a null message as the word NULL, so 5, tab, NULL becomes
    // "5|". Only the first tab splits; later ones stay in the message.
    const auto tab = row.find('\t');
    if (tab == std::string::npos) continue;
    std::string message = row.substr(tab + 1);
    if (message == "NULL") message.clear();
    row = row.substr(0, tab) + "|" + message;
  }
  return rows;
}

int requestCount(testsupport::DbServer& db) {
  const auto rows = db.query(std::string("select count(*) from ") + QUEUE_TABLE);
  return rows.empty() ? -1 : std::stoi(rows[0]);
}

void clearRequests(testsupport::DbServer& db) {
  db.query(std::string("delete from ") + QUEUE_TABLE);
}

std::vector<RepReqMsg*> takeAll(MsgQueue& queue) {
  std::vector<RepReqMsg*> msgs;
  ACE_Message_Block* block = nullptr;
  // ACE takes the timeout as a point in time; zero is long past, so dequeue_head does not block
  // should the queue be emptied after the is_empty check.
  ACE_Time_Value now(ACE_Time_Value::zero);
  while (!queue.is_empty() && queue.dequeue_head(block, &now) != -1)
    msgs.push_back(dynamic_cast<RepReqMsg*>(block));
  return msgs;
}

void releaseAll(std::vector<RepReqMsg*>& msgs) {
  for (RepReqMsg* msg : msgs) msg->release();
  msgs.clear();
}

std::string compressedBytes(const std::string& workDir, const std::string& content) {
  const std::string plain = workDir + "/compress-input";
  {
    std::ofstream out(plain, std::ios::binary | std::ios::trunc);
    out << content;
  }
  // With -f, compress writes the .Z even if the content does not shrink. It replaces the plain
  // file, so just the .Z is left to remove.
  if (ProgramRunner::run({"compress", "-f", plain}) != 0)
    throw std::runtime_error("compress failed");
  const std::string bytes = readFile(plain + ".Z");
  fs::remove(plain + ".Z");
  return bytes;
}

}  // namespace testsupport
