#include "RepAgentProgram.h"

#include <ace/Log_Msg.h>
#include <signal.h>
#include <unistd.h>

#include <boost/program_options.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "RepAgent.h"
#include "TolmarEx.h"
#include "ZelLog.h"

namespace po = boost::program_options;

const char* const RepAgentProgram::VERSION = "tolmar-1_2_9";

namespace {

sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Blocked before any thread starts, so every thread inherits the mask and the main
// thread alone takes the signals, as an ordinary return from sigtimedwait.
void takeOverSignals() {
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGHUP, SIG_IGN);
}

// The signal number, or 0 once `seconds` have passed without one.
int waitForTermination(long seconds) {
  const sigset_t signals = terminationSignals();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    timespec timeout;
    timeout.tv_sec = static_cast<time_t>(left.count() / 1000000000LL);
    timeout.tv_nsec = static_cast<long>(left.count() % 1000000000LL);
    siginfo_t info;
    const int signo = sigtimedwait(&signals, &info, &timeout);
    if (signo > 0) return signo;
    if (errno == EAGAIN) return 0;
  }
}

void reportFailure(const std::string& text) {
  std::cerr << "Exception thrown by application: " << text << std::endl;
}

}  // namespace

int RepAgentProgram::main(int argc, char** argv, const std::string& agentId,
                          const ChainBuilder& buildChain) {
  takeOverSignals();
  // Lives as long as the process: the task threads use it until the very end.
  RepAgent* agent = new RepAgent(agentId);
  bool started = false;
  try {
    po::options_description description("Command Line Options", 80);
    description.add_options()(RepAgent::OPT_CFG_FILE.c_str(), po::value<std::string>(),
                              "Define configuration")(
        RepAgent::OPT_HELP.c_str(), "Produce Help Message")(RepAgent::OPT_VERSION.c_str(),
                                                            "Print out version number and exit");
    po::store(po::parse_command_line(argc, argv, description), agent->options());
    if (agent->options().count(RepAgent::OPT_VERSION) > 0) {
      std::cout << "Version: " << VERSION << std::endl;
      return 0;
    }
    if (agent->options().count(RepAgent::OPT_HELP) > 0 ||
        agent->options().count(RepAgent::OPT_CFG_FILE) == 0) {
      std::cout << description << std::endl;
      return 1;
    }
    started = true;
    execute(*agent, buildChain);
  } catch (const TolmarEx& e) {
    reportFailure(e.msg_);
  } catch (const std::exception& e) {
    reportFailure(e.what());
  } catch (...) {
    std::cerr << "Exception of unknown type thrown by application!" << std::endl;
  }
  // Once the agent is being set up, logging and pool threads may run.
  if (started) terminate(1);
  return 1;
}

void RepAgentProgram::execute(RepAgent& agent, const ChainBuilder& buildChain) {
  agent.initialize();
  // The tail task's output: nothing reads it, nothing is ever put into it.
  MsgQueue* sinkQueue = new MsgQueue(16384, 16384);
  buildChain(agent, *sinkQueue);
  const int signo = waitForTermination(RepAgent::MAIN_THREAD_WAIT);
  if (signo > 0) ZEL_LOG_DEBUG("Received signal: %d - terminating", signo);
  terminate(signo);
}

void RepAgentProgram::terminate(int status) {
  std::cout.flush();
  std::cerr.flush();
  ACE_Log_Msg* log = ACE_Log_Msg::instance();
  // Holding the log's lock keeps other threads from writing while the stream is
  // flushed; it is never given back, the process ends here.
  log->acquire();
  if (log->msg_ostream() != nullptr) log->msg_ostream()->flush();
  std::fflush(nullptr);
  _exit(status);
}
