#include "ZelLogConfig.h"

#include <ace/Object_Manager.h>
#include <ace/Reactor.h>
#include <ace/Service_Config.h>
#include <ace/Thread_Manager.h>

#include <mutex>

#include "ZelLog.h"

namespace {

// The reactor thread of runReactorEventLoop: one per process, guarded by reactorMutex.
std::mutex reactorMutex;
bool reactorRunning = false;
bool exitHookRegistered = false;
ACE_thread_t reactorThread;

ACE_THR_FUNC_RETURN runReactor(void*) {
  ACE_Reactor* reactor = ACE_Reactor::instance();
  reactor->owner(ACE_Thread::self());
  reactor->run_reactor_event_loop();
  return 0;
}

// ACE's exit processing waits for ACE threads and tears the reactor down; a loop
// still running then crashes the exit, so it is ended first.
extern "C" void endReactorAtExit(void*, void*) { ZelLogConfig::endReactorEventLoop(); }

// A double quote would end the directive's parameter string early and a line end or
// NUL would end the directive itself, letting a setting inject service directives.
bool safeForDirective(const std::string& value) {
  return value.find_first_of(std::string("\"\r\n\0", 4)) == std::string::npos;
}

}  // namespace

ZelLogConfig::ZelLogConfig() : interval_(0), maxFileSize_(0), maxNumFiles_(0) {}

std::string ZelLogConfig::optionString() const {
  std::string options;
  if (!ctrlFlags_.empty()) options += " -f " + ctrlFlags_;
  if (interval_ > 0) options += " -i " + std::to_string(interval_);
  if (maxFileSize_ > 0) options += " -m " + std::to_string(maxFileSize_);
  if (!programName_.empty()) options += " -n " + programName_;
  if (maxNumFiles_ > 0) options += " -N " + std::to_string(maxNumFiles_);
  if (!priority_.empty()) options += " -p " + priority_;
  if (!fileName_.empty()) options += " -s " + fileName_;
  return options;
}

int ZelLogConfig::configure() {
  const std::string options = optionString();
  if (options.empty()) {
    ZEL_LOG_ERROR("ZelLogConfig::configure(). No configuration options were specified.");
    return -1;
  }
  const std::string directive =
      "dynamic Logger Service_Object *ACE:_make_ACE_Logging_Strategy() \"" + options + "\"";
  if (!safeForDirective(options)) {
    ZEL_LOG_ERROR("ZelLogConfig::configure(). Error configuring logging strategy : %s",
                  directive.c_str());
    return -1;
  }
  if (ACE_Service_Config::current()->process_directive(ACE_TEXT_CHAR_TO_TCHAR(directive.c_str())) !=
      0) {
    ZEL_LOG_ERROR("ZelLogConfig::configure(). Error configuring logging strategy : %s",
                  directive.c_str());
    return -1;
  }
  ZEL_LOG_DEBUG("ZelLogConfig::configure(). \"%s\"", options.c_str());
  // The strategy checks size and age from a reactor timer: without a running loop a
  // configured rotation never happens and the log grows without limit.
  if (interval_ > 0 && maxFileSize_ > 0) return runReactorEventLoop();
  return 0;
}

int ZelLogConfig::runReactorEventLoop() {
  std::lock_guard<std::mutex> lock(reactorMutex);
  if (reactorRunning) return 0;
  ACE_Reactor::instance()->reset_reactor_event_loop();
  if (ACE_Thread_Manager::instance()->spawn(runReactor, nullptr,
                                            THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED,
                                            &reactorThread) == -1) {
    ZEL_LOG_ERROR("Error spawning reactor.");
    return -1;
  }
  reactorRunning = true;
  if (!exitHookRegistered) {
    ACE_Object_Manager::at_exit(&reactorThread, endReactorAtExit, nullptr, "ZelLogConfig reactor");
    exitHookRegistered = true;
  }
  return 0;
}

int ZelLogConfig::endReactorEventLoop() {
  ACE_Reactor::instance()->end_reactor_event_loop();
  std::lock_guard<std::mutex> lock(reactorMutex);
  if (!reactorRunning) return 0;
  // The loop's own thread cannot wait for itself; ACE's exit processing reaps it.
  if (!ACE_OS::thr_equal(reactorThread, ACE_Thread::self()))
    ACE_Thread_Manager::instance()->join(reactorThread);
  reactorRunning = false;
  return 0;
}
