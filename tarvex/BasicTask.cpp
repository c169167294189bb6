/*
 * Runs the service loop that the tasks of the stream share. Each thread in svc takes a message
 * from the task's queue, forwards it if canProcessMessage refuses it, otherwise gives it to
 * process in a list, and then passes on whatever process left there. open starts the threads;
 * close(1) queues a hang-up that the threads hand to one another, and joins them. A thread owns a
 * message it has taken until the next task accepts it. Errors that end a thread go through
 * failThread to a replaceable handler, which by default ends the process.
 */
#include "BasicTask.h"

#include <ace/OS_NS_errno.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "TarvexFileSystem.h"
#include "ZelLog.h"
#include "ZelTime.h"

namespace {

// One handler for the tasks of the whole process; atomic because service threads may load it while
// another thread replaces it.
std::atomic<BasicTask::ServiceFailureHandler> serviceFailureHandler{&BasicTask::endProgram};

}  // namespace

// A maxBlockPeriod of zero switches the time-out off, and process then runs only after a message
// has come.
BasicTask::BasicTask(std::uint32_t numThreads, const ACE_Time_Value& maxBlockPeriod,
                     bool prioritiseMessages, const std::string& taskName)
    : numThreads(numThreads),
      useMaxBlockPeriod(maxBlockPeriod != ACE_Time_Value::zero),
      maxBlockPeriod(maxBlockPeriod),
      prioritiseMessages(prioritiseMessages),
      taskName(taskName) {}

BasicTask::~BasicTask() = default;

// Returns the previous handler, so that a caller can put it back. With a null handler a failing
// thread just ends and the program goes on.
BasicTask::ServiceFailureHandler BasicTask::setServiceFailureHandler(
    ServiceFailureHandler handler) {
  return serviceFailureHandler.exchange(handler);
}

void BasicTask::endProgram(const char* taskName) {
  ZEL_LOG_FATAL(
      "BasicTask::svc() [for task %s] - service thread ended on an error; ending the program so "
      "that the pending "
      "ABs are recovered at the next start.",
      taskName);
  // Ends the process at once, without destructors or exit functions, which could otherwise meet
  // service threads that are still running.
  ACE_OS::_exit(-1);
}

int BasicTask::open(void* /*args*/) {
  ZEL_LOG_DEBUG("BasicTask::open() [for task %s] - service threads: %d.", getTaskName(),
                static_cast<int>(numThreads));
  // The threads must be joinable for the wait in close. activate gives 1 if the task is already
  // running, which counts as success here.
  return activate(THR_NEW_LWP | THR_JOINABLE, static_cast<int>(numThreads)) == -1 ? -1 : 0;
}

int BasicTask::close(u_long flags) {
  // ACE passes 1 when the module is closed and 0 when a service thread ends. Only the first may go
  // on: an ending thread would otherwise send another hang-up and wait for itself.
  if (flags != 1) {
    ZEL_LOG_DEBUG("BasicTask::close() [for task %s] - task closing.", getTaskName());
    return 0;
  }
  ZEL_LOG_DEBUG("BasicTask::close() [for task %s] - sending HANGUP.", getTaskName());
  // Ahead of the queue, one per thread: while a thread takes its hang-up out to put it
  // back, its siblings must still find one first, not a waiting message.
  const std::uint32_t hangups = hangUpAhead_ && numThreads > 1 ? numThreads : 1;
  // With four threads this sends four hang-ups after hangUpAhead, but one in the normal case,
  // where each thread puts it back for the next.
  for (std::uint32_t i = 0; i < hangups; ++i) {
    ACE_Message_Block* hangup = new (std::nothrow) ACE_Message_Block();
    if (hangup == nullptr) {
      errno = ENOMEM;
      ZEL_LOG_ERROR(
          "BasicTask::close() [for task %s] - unable to allocate a new ACE_Message_Block.",
          getTaskName());
      ZEL_LOG_DEBUG("BasicTask::close() [for task %s] - task closing.", getTaskName());
      return -1;
    }
    hangup->msg_type(ACE_Message_Block::MB_HANGUP);
    if (requeueHangup(hangup) == -1) {
      ZEL_LOG_ERROR("BasicTask::close() [for task %s] - error sending HANGUP [%m].", getTaskName());
      // The queue did not take the hang-up, so it still belongs to this method.
      hangup->release();
      ZEL_LOG_DEBUG("BasicTask::close() [for task %s] - task closing.", getTaskName());
      return -1;
    }
  }
  ZEL_LOG_DEBUG("BasicTask::close() [for task %s] - HANGUP sent.Waiting for threads to exit.",
                getTaskName());
  // Joins the service threads, so a thread busy in process finishes that call before close
  // returns.
  const int result = wait();
  ZEL_LOG_DEBUG("BasicTask::close() [for task %s] - task closing.", getTaskName());
  return result;
}

// Runs in the thread of the sender. A null timeout blocks while the queue is full, and on -1 the
// message still belongs to the caller.
int BasicTask::put(ACE_Message_Block* message, ACE_Time_Value* timeout) {
  int result;
  if (prioritiseMessages) {
    ZEL_LOG_DEBUG(
        "BasicTask::put() [for task %s] - adding message to queue [prioritisation mode, message "
        "priority %d].",
        getTaskName(), static_cast<int>(message->msg_priority()));
    result = msg_queue()->enqueue_prio(message, timeout);
  } else {
    ZEL_LOG_DEBUG("BasicTask::put() [for task %s] - adding message to queue [strict FIFO mode].",
                  getTaskName());
    result = msg_queue()->enqueue_tail(message, timeout);
  }
  // A successful enqueue returns the number of messages now queued, so at least 1: the first
  // message in an empty queue gives 1.
  if (result < 1) {
    if (prioritiseMessages) {
      ZEL_LOG_ERROR(
          "BasicTask::put() [for task %s] - failed to add message to queue [prioritisation mode].",
          getTaskName());
    } else {
      ZEL_LOG_ERROR(
          "BasicTask::put() [for task %s] - failed to add message to queue [strict FIFO mode].",
          getTaskName());
    }
    return -1;
  }
  return result;
}

int BasicTask::get(ACE_Message_Block*& message, ACE_Time_Value* timeout) {
  // The queue is kept in priority order by put, so its head is the highest priority.
  const int result = msg_queue()->dequeue_head(message, timeout);
  const int dequeueError = errno;  // the caller tells a time-out by it; logging must not change it
  if (prioritiseMessages) {
    if (result == -1) {
      ZEL_LOG_DEBUG("BasicTask::get() [for task %s] - no message retrieved [prioritisation mode].",
                    getTaskName());
    } else {
      ZEL_LOG_DEBUG(
          "BasicTask::get() [for task %s] - message retrieved [prioritisation mode, message "
          "priority %d].",
          getTaskName(), static_cast<int>(message->msg_priority()));
    }
  } else if (result == -1) {
    ZEL_LOG_DEBUG("BasicTask::get() [for task %s] - no message retrieved [strict FIFO mode].",
                  getTaskName());
  } else {
    ZEL_LOG_DEBUG("BasicTask::get() [for task %s] - message retrieved [strict FIFO mode].",
                  getTaskName());
  }
  errno = dequeueError;
  return result;
}

int BasicTask::requeueHangup(ACE_Message_Block* hangup) {
  // Through put the hang-up, with its default priority of 0, lines up behind the waiting messages
  // in both modes, so these are handled before the threads end. After hangUpAhead it goes to the
  // head and they are left in the queue.
  if (!hangUpAhead_) return put(hangup, 0);
  ZEL_LOG_DEBUG(
      "BasicTask::requeueHangup() [for task %s] - adding HANGUP ahead of the queued messages.",
      getTaskName());
  if (msg_queue()->enqueue_head(hangup) == -1) {
    ZEL_LOG_ERROR("BasicTask::requeueHangup() [for task %s] - failed to add HANGUP to queue.",
                  getTaskName());
    return -1;
  }
  return 0;
}

int BasicTask::next_step(ACE_Message_Block* message) {
  ACE_Task<ACE_MT_SYNCH>* nextTask = next();
  // The last task of a stream has no next one. The -1 leaves the message with the caller, which
  // must release it.
  if (nextTask == nullptr) return -1;
  return nextTask->put(message, 0);
}

// The queue expects an absolute time, not a duration: a period of 30 s at 12:00:00 gives 12:00:30.
// The deadline is written to the caller's variable, which must outlive the wait; a null result
// means waiting without a limit.
ACE_Time_Value* BasicTask::getNextTimeout(ACE_Time_Value* timeout) {
  if (!useMaxBlockPeriod) {
    ZEL_LOG_DEBUG("BasicTask::getNextTimeout() [for task %s] - no timeout required.",
                  getTaskName());
    return nullptr;
  }
  *timeout = ACE_OS::gettimeofday() + maxBlockPeriod;
  ZEL_LOG_DEBUG("BasicTask::getNextTimeout() [for task %s] - timeout at %s.", getTaskName(),
                ZelTime::asISOTimeString(*timeout).c_str());
  return timeout;
}

void BasicTask::releaseAll(MessageList& msgList) {
  for (ACE_Message_Block* message : msgList) message->release();
  // The pointers are dead after the release, so the list must not keep them for a second one.
  msgList.clear();
}

int BasicTask::failThread(MessageList& msgList) {
  // Released before the handler runs, since the default handler does not return. This destroys
  // only the blocks in memory.
  releaseAll(msgList);
  const ServiceFailureHandler handler = serviceFailureHandler.load();
  if (handler != nullptr) handler(getTaskName());
  return -1;
}

int BasicTask::svc() {
  ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - starting service thread.", getTaskName());
  MessageList msgList;
  // The list is empty at the start of each round, so process gets at most one message at a time.
  for (;;) {
    ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - waiting on message queue.", getTaskName());
    ACE_Time_Value wakeUp;
    ACE_Message_Block* message = nullptr;
    if (get(message, getNextTimeout(&wakeUp)) == -1) {
      // These two values mean that the wait timed out, which is normal and leads on to process
      // with an empty list. Other errors, such as a deactivated queue, end the thread.
      if (errno != EWOULDBLOCK && errno != EAGAIN) {
        ZEL_LOG_ERROR("BasicTask::svc() [for task %s] - error whilst waiting on message queue.",
                      getTaskName());
        return failThread(msgList);
      }
      ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - timeout whilst waiting on message queue.",
                    getTaskName());
    } else if (message->msg_type() == ACE_Message_Block::MB_HANGUP) {
      ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - HANGUP received.", getTaskName());
      // Back into our own queue, so that every sibling thread sees it too.
      if (requeueHangup(message) == -1) {
        ZEL_LOG_ERROR("BasicTask::svc() [for task %s] - unable to return HANGUP to queue.",
                      getTaskName());
        message->release();
        return failThread(msgList);
      }
      // Leaves without going through failThread, so a hang-up does not call the failure handler.
      return 0;
    } else if (canProcessMessage(message)) {
      ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - message received for this task to process.",
                    getTaskName());
      msgList.push_back(message);
    } else {
      ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - forwarding message to next task.",
                    getTaskName());
      if (next_step(message) == -1) {
        ZEL_LOG_ERROR("BasicTask::svc() [for task %s] - unable to forward message to next task.",
                      getTaskName());
        message->release();
        return failThread(msgList);
      }
    }

    ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - starting task-specific processing.",
                  getTaskName());
    // Also reached after a time-out or a forwarded message, which lets a task do periodic work.
    // What process leaves in the list is sent on, so a task that wants to keep a message must take
    // it out.
    if (process(msgList) == -1) {
      ZEL_LOG_ERROR("BasicTask::svc() [for task %s] - task-specific processing failed.",
                    getTaskName());
      return failThread(msgList);
    }
    ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - task-specific processing complete.",
                  getTaskName());
    if (!msgList.empty()) {
      ZEL_LOG_DEBUG("BasicTask::svc() [for task %s] - forwarding messages to next task.",
                    getTaskName());
      while (!msgList.empty()) {
        ACE_Message_Block* const front = msgList.front();
        // Taken out before it is sent: after a failure it is released here once, and failThread
        // releases only the rest.
        msgList.pop_front();
        if (next_step(front) == -1) {
          ZEL_LOG_ERROR("BasicTask::svc() [for task %s] - unable to forward message to next task.",
                        getTaskName());
          front->release();
          return failThread(msgList);
        }
      }
    }
  }
}

// Only looks at the message. One that is not an AssociationBlock, or is in another state, gives
// false and is forwarded by svc; taskClass serves the log alone.
bool BasicTask::takesBlockIn(const ACE_Message_Block* message, ABState state,
                             const char* taskClass) {
  const AssociationBlock* const ab = dynamic_cast<const AssociationBlock*>(message);
  if (ab != nullptr && ab->abState == state) {
    ZEL_LOG_DEBUG("%s::canProcessMessage() - can process message.", taskClass);
    return true;
  }
  ZEL_LOG_DEBUG("%s::canProcessMessage() - cannot process message.", taskClass);
  return false;
}

// Fills path from a configured directory name; key and where only tell the log which parameter to
// check and who asked.
bool BasicTask::configuredDir(const std::string& dir, const char* key, const char* where,
                              boost::filesystem::path& path) {
  if (Tarvex::getBoostDirPath(dir, path, Tarvex::FS_DEFAULT_FLAGS) != 0) {
    ZEL_LOG_ERROR("%s - path error (check configuration parameter \"%s\").", where, key);
    return false;
  }
  return true;
}
