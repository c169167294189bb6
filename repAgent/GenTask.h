#pragma once

#include <ace/Mutex.h>
#include <ace/Task_T.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MsgQueue.h"
#include "RepReqMsg.h"

class RepAgent;

// The base of every task of a replication agent: an active object with its own
// input queue and one or more threads that all run svc() on this one object. A
// concrete task's svc() reads its settings, then calls initLoop() (its start-up work,
// once per task, retried until it succeeds) and srvLoop() (its passes, for ever).
// A pass that throws is logged and followed by a pause; no exception ends a thread.
class GenTask : public ACE_Task<ACE_MT_SYNCH> {
 public:
  GenTask(std::string taskId, RepAgent& repAgent, MsgQueue& outputQueue);
  ~GenTask() override;

  GenTask(const GenTask&) = delete;
  GenTask& operator=(const GenTask&) = delete;

  const std::string& taskId() const { return taskId_; }
  RepAgent& repAgent() { return *repAgent_; }

  // Starts noOfThreads threads running svc() on this object; 0 starts none, and a
  // task that already has threads gets no more.
  void serve(int noOfThreads);

  MsgQueue& msgInputQueue() { return *msg_queue(); }
  bool msgInQueue();
  // Waits without limit for the message at the head of the input queue; false when
  // the queue hands back nothing (it was deactivated).
  bool getFromQueue(RepReqMsg*& msg);
  void putInOutputQueue(RepReqMsg& msg);
  // The retry path: to the tail of the task's own queue.
  void putBackInQueue(RepReqMsg& msg);

  RepReqMsg* newRepReq(ReplicationRequest& repReq);
  // The restart step of a task: each request whose row has `status`, logged as found by
  // `where`, handed to onRequest; a failed read throws TolmarEx.
  void restoreRequests(const std::string& where, ReplicationRequest::RequestStatus status,
                       const std::function<void(ReplicationRequest&)>& onRequest);
  // Keyed by genKey("_"); an entry already under the key stays and msg is not stored.
  GenTask& insertRepReq(RepReqMsg& msg);
  RepReqMsg* getRepReq(const std::string& key);
  // Removes the entry only; the message itself is the caller's to release.
  GenTask& removeRepReqEntry(const std::string& key);
  // Appends the keys in ascending order; keys is not cleared first.
  GenTask& getRepReqKeys(std::vector<std::string>& keys);
  std::map<std::string, RepReqMsg*>& getRepReqMap() { return repReqs_; }

  void initLoop();
  // Returns only once stop() was called (the agent programs never call it).
  void srvLoop(float loopSleep);

  virtual void srvBusiness();
  virtual void initBusiness();

  // Ends the loops after the current pass and wakes the threads waiting on the input
  // queue, so that a test can join the threads with wait().
  void stop();
  bool stopped() const { return stopped_; }

  // Tolmar::sleep that returns early once stop() was called.
  void sleepUnlessStopped(float seconds);

  // Runs a status update of the request under key until the database answers
  // (anything but -1), with the agent's exception delay between the attempts: a
  // request passed on while its row keeps the old status is done again at the next
  // start. The last result; -1 only when the task was stopped first.
  int recordStatus(const char* where, const std::string& key, const std::function<int()>& update);

  // Text of the exception being handled; call only inside a catch block.
  static std::string currentExceptionText();
  // Logged in place of an exception's empty text.
  static const char* const EMPTY_EXCEPTION_TEXT;

 private:
  // Log lines and pause after a failed initialisation attempt or service pass.
  void pauseAfterFailure(const char* where, const std::string& text, float delay);

  std::string taskId_;
  RepAgent* repAgent_;
  MsgQueue* outputQueue_;
  std::map<std::string, RepReqMsg*> repReqs_;  // no lock: only single-threaded tasks use it
  ACE_Mutex initMutex_;
  bool initFlag_;
  std::atomic<bool> stopped_;
};
