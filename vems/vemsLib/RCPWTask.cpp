/*
 * Keeps the process's table of known peers and numbers the messages sent to each. Lookups by name
 * create a record on a miss, so callers get a pointer without a separate registration step.
 * Records leaving the table pass through a bounded queue before deletion, which keeps recently
 * returned pointers usable. One counter shared by all records keeps numbering rising when a peer's
 * record is replaced.
 */
#include "RCPWTask.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "TimeStamp.h"
#include "merrowMessages.h"

namespace {

// Process-wide, changed by the main thread only (see the header).
std::vector<RCPWTask*>& table() {
  static std::vector<RCPWTask*> tasks;
  return tasks;
}

// Records out of the table: kept a while for callers that still hold them.
constexpr size_t MAX_RETIRED = 64;
std::deque<RCPWTask*>& retired() {
  static std::deque<RCPWTask*> records;
  return records;
}

// Frees oldest first: a retired pointer stays valid until 64 more records have been retired after
// it.
void retire(RCPWTask* task) {
  retired().push_back(task);
  while (retired().size() > MAX_RETIRED) {
    delete retired().front();
    retired().pop_front();
  }
}

// Every sequence number handed out in this process: a new record starts above it, so
// that two messages to one peer never share a name even across records.
unsigned int highestSeq = 0;

// If a record has counted up to 1050 and its replacement is created at clock value 1020, the new
// one starts at 1051 and its first message gets 1052.
unsigned int sequenceStart() {
  unsigned int start = static_cast<unsigned int>(TimeStamp::now());
  if (start <= highestSeq) start = highestSeq + 1;
  highestSeq = start;
  return start;
}

char* copy(const char* text) { return text ? ::strdup(text) : nullptr; }

}  // namespace

RCPWTask::RCPWTask(const char* name)
    : name_(copy(name)),
      host_(nullptr),
      user_(nullptr),
      rdir_(nullptr),
      seq_(sequenceStart()),
      located(0),
      connected(0),
      status(0),
      bulkMessagesReceived(0),
      bulkMessagesSent(0) {
  if (name == nullptr) status = error("RCPWTask: null task name", "", 0);
}

RCPWTask::~RCPWTask() {
  std::free(name_);
  std::free(host_);
  std::free(user_);
  std::free(rdir_);
}

RCPWTask* RCPWTask::findTask(const char* name) {
  for (RCPWTask* task : table())
    if (name != nullptr && task->name_ != nullptr && std::strcmp(task->name_, name) == 0)
      return task;
  RCPWTask* task = new RCPWTask(name);
  if (static_cast<int>(table().size()) >= MAX_TASKS_) {
    error("RCPWTask: too many tasks", "", 0);
    retire(task);
    return task;
  }
  table().push_back(task);
  return task;
}

int RCPWTask::numTasks() { return static_cast<int>(table().size()); }

RCPWTask* RCPWTask::getTask(int n) {
  if (n < 0 || n >= numTasks()) return nullptr;
  return table()[static_cast<size_t>(n)];
}

// Here len bounds the records examined, not the matches. The array needs one slot beyond that for
// the closing null, and the names still belong to their records.
int RCPWTask::getTasksOnHost(const char* host, const char** names, int len) {
  int found = 0;
  const int count = numTasks() < len ? numTasks() : len;
  for (int i = 0; i < count; ++i) {
    RCPWTask* task = table()[static_cast<size_t>(i)];
    if (host != nullptr && task->host_ != nullptr && std::strcmp(task->host_, host) == 0)
      names[found++] = task->name_;
  }
  names[found] = nullptr;
  return found;
}

// Every pointer handed out earlier dangles afterwards; highestSeq is kept, so later records still
// number upwards.
void RCPWTask::clearTasks() {
  for (RCPWTask* task : table()) delete task;
  table().clear();
  for (RCPWTask* task : retired()) delete task;
  retired().clear();
}

// A record not in the table is left alone, so a second call cannot queue it for deletion twice.
void RCPWTask::removeTask() {
  auto& tasks = table();
  for (auto it = tasks.begin(); it != tasks.end(); ++it) {
    if (*it == this) {
      tasks.erase(it);
      retire(this);
      return;
    }
  }
}

// Copying before freeing lets the argument be this record's own current string.
void RCPWTask::host(const char* host) {
  char* next = copy(host);
  std::free(host_);
  host_ = next;
}

void RCPWTask::user(const char* user) {
  char* next = copy(user);
  std::free(user_);
  user_ = next;
}

void RCPWTask::rdir(const char* rdir) {
  char* next = copy(rdir);
  std::free(rdir_);
  rdir_ = next;
}

unsigned int RCPWTask::nextSeq() {
  ++seq_;
  if (seq_ > highestSeq) highestSeq = seq_;
  return seq_;
}
