#pragma once

#include <functional>
#include <string>

#include "MsgQueue.h"

class RepAgent;

// What the replication agent programs have in common: the command line, the agent's
// initialisation, the termination signals and the exit. Each program only builds
// its chain of tasks.
class RepAgentProgram {
 public:
  static const char* const VERSION;

  // Constructs the chain from tail to head (the tail's output queue is sinkQueue) and
  // starts the threads head first. The tasks must outlive the process's threads: the
  // process ends without destroying them.
  typedef std::function<void(RepAgent& agent, MsgQueue& sinkQueue)> ChainBuilder;

  // The whole of main(). Returns only for the cases that start no agent (version,
  // usage, a bad command line); otherwise ends the process itself.
  static int main(int argc, char** argv, const std::string& agentId,
                  const ChainBuilder& buildChain);

 private:
  [[noreturn]] static void execute(RepAgent& agent, const ChainBuilder& buildChain);
  // Flushes the log and ends the process at once: task threads are still running, so
  // no static destructor may run.
  [[noreturn]] static void terminate(int status);
};
