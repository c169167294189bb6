// One known task of the on-line archive (the own task included): where its poll
// directory is and the sequence numbers of the messages sent to it.
//
// The records live in one process-wide table of at most MAX_TASKS_ entries, in order
// of creation; only the main thread changes it. The library owns every record: one
// taken out of the table (removeTask) or handed out by findTask when the table is full
// is kept among a bounded number of retired records and freed later, so a caller may
// still use it during the current operation and records never pile up.
#pragma once

class RCPWTask {
 public:
  static constexpr int MAX_TASKS_ = 255;

  explicit RCPWTask(const char* name);
  ~RCPWTask();
  RCPWTask(const RCPWTask&) = delete;
  RCPWTask& operator=(const RCPWTask&) = delete;

  // The record of that name; created (and stored while there is room) when missing.
  static RCPWTask* findTask(const char* name);
  static int numTasks();
  static RCPWTask* getTask(int n);
  static int getTasksOnHost(const char* host, const char** names, int len);
  // Frees every record (for tests and the end of a process).
  static void clearTasks();

  void removeTask();
  void reset() { located = connected = 0; }
  const char* name() const { return name_; }
  const char* host() const { return host_; }
  const char* user() const { return user_; }
  const char* rdir() const { return rdir_; }
  void host(const char* host);
  void user(const char* user);
  void rdir(const char* rdir);
  unsigned int seq() const { return seq_; }
  // The sequence number of the next message to this task.
  unsigned int nextSeq();

  char* name_;
  char* host_;
  char* user_;
  char* rdir_;
  unsigned int seq_;
  int located;
  int connected;
  int status;
  int bulkMessagesReceived;
  int bulkMessagesSent;
};
