/*
 * Carries a task's threads through start-up and repeated passes until stopped_ is set, and moves
 * requests between its input and output queues. initLoop and srvLoop call the virtual initBusiness
 * and srvBusiness, turn what these throw into text and pause before going on. The pauses run
 * through sleepUnlessStopped, so stop() cuts them short. A message belongs to the queue once it is
 * put there, and a refused one is released here, so a caller must not touch it after either put.
 */
#include "GenTask.h"

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "RepAgent.h"
#include "Tolmar.h"
#include "TolmarEx.h"
#include "ZelLog.h"

const char* const GenTask::EMPTY_EXCEPTION_TEXT = "(exception without a message text)";

GenTask::GenTask(std::string taskId, RepAgent& repAgent, MsgQueue& outputQueue)
    : ACE_Task<ACE_MT_SYNCH>(nullptr, nullptr),
      taskId_(std::move(taskId)),
      repAgent_(&repAgent),
      outputQueue_(&outputQueue),
      initMutex_(USYNC_THREAD),
      initFlag_(false),
      stopped_(false) {}

// Empties the map without releasing the messages it points to. The keys are copied first because
// erasing an entry would invalidate an iterator standing on it.
GenTask::~GenTask() {
  std::vector<std::string> keys;
  getRepReqKeys(keys);
  for (const std::string& key : keys) removeRepReqEntry(key);
}

void GenTask::serve(int noOfThreads) {
  if (noOfThreads <= 0) return;
  activate(THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, noOfThreads, 0,
           ACE_DEFAULT_THREAD_PRIORITY);
}

bool GenTask::msgInQueue() { return !msg_queue()->is_empty(); }

// False also results when a foreign message was dropped, so a caller that must tell this from a
// deactivated queue has to check stopped(). msg is null after a drop and unchanged when getq
// fails.
bool GenTask::getFromQueue(RepReqMsg*& msg) {
  ACE_Message_Block* block = nullptr;
  if (getq(block) == -1 || block == nullptr) return false;
  msg = dynamic_cast<RepReqMsg*>(block);
  if (msg == nullptr) {
    ZEL_LOG_ERROR(
        "GenTask::getFromQueue(): %s: dropping a message that is not a replication request",
        taskId_.c_str());
    block->release();
    return false;
  }
  return true;
}

// Placed by message priority, whereas putBackInQueue appends at the tail. After success another
// thread may already be working on msg.
void GenTask::putInOutputQueue(RepReqMsg& msg) {
  if (outputQueue_->enqueue_prio(&msg) == -1) {
    ZEL_LOG_ERROR("GenTask::putInOutputQueue(): %s: output queue refused Replication Request: %s",
                  taskId_.c_str(), msg.repReq().genKey("/").c_str());
    msg.release();
  }
}

void GenTask::putBackInQueue(RepReqMsg& msg) {
  if (msg_queue()->enqueue_tail(&msg) == -1) {
    ZEL_LOG_ERROR("GenTask::putBackInQueue(): %s: input queue refused Replication Request: %s",
                  taskId_.c_str(), msg.repReq().genKey("/").c_str());
    msg.release();
  }
}

RepReqMsg* GenTask::newRepReq(ReplicationRequest& repReq) { return new RepReqMsg(repReq); }

void GenTask::restoreRequests(const std::string& where, ReplicationRequest::RequestStatus status,
                              const std::function<void(ReplicationRequest&)>& onRequest) {
  std::vector<ReplicationRequest> rows;
  if (repAgent().dbCon().findReplicationRequest(status, rows) == -1) {
    throw TolmarEx(where + ": Error occurred interacting with RDBMS");
  }
  const std::string statusName = ReplicationRequest::statusAsString(status);
  // The rows are local, so onRequest must not keep a reference to one after it returns. If it
  // throws, the remaining rows are not handed over.
  for (ReplicationRequest& row : rows) {
    ZEL_LOG_DEBUG("%s: Found Replication Request marked as \"%s\": %s. Restoring previous status.",
                  where.c_str(), statusName.c_str(), row.genKey("/").c_str());
    onRequest(row);
  }
}

GenTask& GenTask::insertRepReq(RepReqMsg& msg) {
  repReqs_.emplace(msg.repReq().genKey("_"), &msg);
  return *this;
}

RepReqMsg* GenTask::getRepReq(const std::string& key) {
  const auto found = repReqs_.find(key);
  return found == repReqs_.end() ? nullptr : found->second;
}

GenTask& GenTask::removeRepReqEntry(const std::string& key) {
  if (repReqs_.erase(key) > 0) {
    ZEL_LOG_INFO("GenTask::removeRepReqEntry(): Removing information for Replication Request: %s",
                 key.c_str());
  } else {
    ZEL_LOG_INFO(
        "GenTask::removeRepReqEntry(): No entry found for Replication Request: %s requested for "
        "removal",
        key.c_str());
  }
  return *this;
}

GenTask& GenTask::getRepReqKeys(std::vector<std::string>& keys) {
  for (const auto& entry : repReqs_) keys.push_back(entry.first);
  return *this;
}

std::string GenTask::currentExceptionText() {
  try {
    // Rethrows the current exception to sort it by type; with none being handled, this would end
    // the program.
    throw;
  } catch (const TolmarEx& e) {
    return e.msg_;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Exception of unknown type thrown by application!";
  }
}

void GenTask::pauseAfterFailure(const char* where, const std::string& text, float delay) {
  const std::string shown =
      "Exception thrown by application: " + (text.empty() ? EMPTY_EXCEPTION_TEXT : text);
  ZEL_LOG_ERROR("%s: %s/%s", where, taskId_.c_str(), shown.c_str());
  ZEL_LOG_INFO("%s: -> Attempting to resume service in %s/%ds ...", where, taskId_.c_str(),
               static_cast<int>(std::lround(delay)));
  sleepUnlessStopped(delay);
}

// Returns without a result: when the task is stopped before initBusiness succeeds, initFlag_ stays
// false and the guard frees the mutex on the way out.
void GenTask::initLoop() {
  ACE_Guard<ACE_Mutex> lock(initMutex_);
  // Read under the lock, so a thread that waited out another's start-up sees the flag and does not
  // run initBusiness again.
  if (initFlag_) {
    lock.release();
    ZEL_LOG_DEBUG("GenTask::initLoop(): This task: %s has already been initialized",
                  taskId_.c_str());
    return;
  }
  const float delay = repAgent_->exceptionDelay();
  // The lock stays held across the retries: the task's other threads wait above
  // until the start-up work has succeeded.
  for (int attempt = 1; !stopped_; ++attempt) {
    ZEL_LOG_DEBUG("GenTask::initLoop(): %s/%d", taskId_.c_str(), attempt);
    try {
      initBusiness();
      initFlag_ = true;
      lock.release();
      ZEL_LOG_DEBUG("GenTask::initLoop(): Initialized task: %s", taskId_.c_str());
      return;
    } catch (...) {
      const std::string text = currentExceptionText();
      pauseAfterFailure("GenTask::svc()", text, delay);
    }
  }
}

void GenTask::srvLoop(float loopSleep) {
  const float delay = repAgent_->exceptionDelay();
  for (int pass = 1; !stopped_; ++pass) {
    ZEL_LOG_DEBUG("GenTask::srvLoop(): %s/%d", taskId_.c_str(), pass);
    // A failed pass waits twice, first the exception delay and then the normal sleep: with 30 and
    // 5 seconds the next pass starts after about 35. The text is copied out so that the pause
    // happens after the handler has ended.
    bool failed = false;
    std::string text;
    try {
      srvBusiness();
    } catch (...) {
      failed = true;
      text = currentExceptionText();
    }
    // An exception without text still pauses: a failing pass never spins.
    if (failed) pauseAfterFailure("GenTask::srvLoop()", text, delay);
    ZEL_LOG_DEBUG("GenTask::srvLoop(): Sleeping %s/%.fs ...", taskId_.c_str(),
                  static_cast<double>(loopSleep));
    sleepUnlessStopped(loopSleep);
  }
}

void GenTask::srvBusiness() {}

void GenTask::initBusiness() {}

void GenTask::sleepUnlessStopped(float seconds) {
  // Slices short enough for a prompt stop, long enough to cost nothing.
  const double SLICE = 0.1;
  // A fixed deadline on the steady clock keeps overlong slices from adding up and ignores changes
  // of the system time. 0.25 seconds become slices of about 0.1, 0.1 and 0.05; zero or less
  // returns at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stopped_) {
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    Tolmar::sleep(static_cast<float>(left < SLICE ? left : SLICE));
  }
}

int GenTask::recordStatus(const char* where, const std::string& key,
                          const std::function<int()>& update) {
  const float delay = repAgent_->exceptionDelay();
  for (;;) {
    const int result = update();
    // stopped_ is tested after the update, so even a task already stopped tries once to record the
    // status.
    if (result != -1 || stopped_) return result;
    ZEL_LOG_ERROR(
        "%s: Could not record the status of Replication Request: %s. Trying again in %ds ...",
        where, key.c_str(), static_cast<int>(std::lround(delay)));
    sleepUnlessStopped(delay);
  }
}

void GenTask::stop() {
  // Set before the queue is deactivated, so that a thread woken by the deactivation already finds
  // the flag and leaves its loop instead of starting another pass.
  stopped_ = true;
  msg_queue()->deactivate();
}
