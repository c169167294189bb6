#pragma once

#include <ace/Message_Block.h>
#include <ace/Synch_Traits.h>
#include <ace/Task_T.h>
#include <ace/Time_Value.h>
#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "AssociationBlock.h"

// The common base of the scheduler's tasks: one message queue, N service threads
// that all run svc() on this object, a processing step on every wake-up (time-outs
// included, which is how polling tasks keep their clock), hand-over of what the step
// leaves in its list to next(), and the hang-up that ends all threads.
class BasicTask : public ACE_Task<ACE_MT_SYNCH> {
 public:
  typedef std::list<ACE_Message_Block*> MessageList;

  // Called once by a service thread that ends on an error. Nothing restarts such a
  // thread, so by default the program ends with a non-zero status: the blocks in
  // progress stay on disk for the start-up recovery, instead of piling up silently.
  typedef void (*ServiceFailureHandler)(const char* taskName);

  BasicTask(std::uint32_t numThreads, const ACE_Time_Value& maxBlockPeriod, bool prioritiseMessages,
            const std::string& taskName);
  ~BasicTask() override;

  BasicTask(const BasicTask&) = delete;
  BasicTask& operator=(const BasicTask&) = delete;

  // Starts numThreads service threads; 0 or -1.
  int open(void* args = 0) override;
  // close(1) (the module being closed) sends the hang-up and waits for the threads.
  int close(u_long flags = 0) override;
  int put(ACE_Message_Block* message, ACE_Time_Value* timeout = 0) override;
  int svc() override;

  // Waits until the absolute time *timeout (no limit when null); -1 when nothing was
  // taken, errno EWOULDBLOCK on a time-out.
  virtual int get(ACE_Message_Block*& message, ACE_Time_Value* timeout = 0);
  virtual bool canProcessMessage(const ACE_Message_Block* message) = 0;
  // The task's work step; what stays in msgList is forwarded in order. 0, or -1 on
  // a failure that ends the calling thread.
  virtual int process(MessageList& msgList) = 0;
  // Hands one message to next(); the queue's count, or -1.
  virtual int next_step(ACE_Message_Block* message);

  ACE_Time_Value* getNextTimeout(ACE_Time_Value* timeout);
  // For a stop of the program: the hang-up of close(1) goes ahead of the waiting
  // messages, so every thread ends after the message in hand, and what waits is left
  // where it is on disk for the recovery of the next start.
  void hangUpAhead() { hangUpAhead_ = true; }
  const char* getTaskName() const { return taskName.c_str(); }

  // The filter of a task that takes the blocks in one state: whether message is such a
  // block, logged as "<taskClass>::canProcessMessage() - can process message." or
  // "... - cannot process message.".
  static bool takesBlockIn(const ACE_Message_Block* message, ABState state, const char* taskClass);

  // A task's directory for open(): the existing directory `dir` into path, or false
  // after the ERROR "<where> - path error (check configuration parameter \"<key>\")."
  static bool configuredDir(const std::string& dir, const char* key, const char* where,
                            boost::filesystem::path& path);

  static ServiceFailureHandler setServiceFailureHandler(ServiceFailureHandler handler);
  // The default handler: FATAL line and an immediate exit with status -1 (255).
  static void endProgram(const char* taskName);

 private:
  // Into this task's own queue: at its tail, or at its head after hangUpAhead().
  int requeueHangup(ACE_Message_Block* hangup);
  // Ends the calling thread after an error: releases what the list holds.
  int failThread(MessageList& msgList);
  static void releaseAll(MessageList& msgList);

  const std::uint32_t numThreads;
  const bool useMaxBlockPeriod;
  const ACE_Time_Value maxBlockPeriod;
  const bool prioritiseMessages;
  const std::string taskName;
  std::atomic<bool> hangUpAhead_{false};
};
