#include "ABStream.h"

#include <cerrno>
#include <new>

#include "ABFailureTask.h"
#include "ABParserTask.h"
#include "ABReceiverTask.h"
#include "CondorSubmitTask.h"
#include "EndTask.h"
#include "FrameArrivalTask.h"
#include "FrameRequestTask.h"
#include "ZelLog.h"

namespace {

// The task is the module's writer side; the reader side is ACE's pass-through task.
// The module deletes both when it is closed.
ABStream::Module* wrap(const char* name, BasicTask* task) {
  if (task == nullptr) return nullptr;
  ABStream::Module* const module =
      new (std::nothrow) ABStream::Module(ACE_TEXT_CHAR_TO_TCHAR(name), task);
  if (module == nullptr) delete task;
  return module;
}

template <typename Task>
ABStream::Module* makeModule(const char* name, const TarvexConfig& config) {
  return wrap(name, new (std::nothrow) Task(config));
}

struct Stage {
  const char* name;
  ABStream::Module* (*make)(const char*, const TarvexConfig&);
  const char* pushError;
};

// In push order: each push goes directly below the head, so the stream reads from
// the head in the reverse order.
const Stage STAGES[] = {
    {"ABFailureTask", &makeModule<ABFailureTask>,
     "ABStream::open() - could not push the abFailureModule onto the stream."},
    {"CondorSubmitTask", &makeModule<CondorSubmitTask>,
     "ABStream::open() - could not push the condorSubmitModule onto the stream."},
    {"FrameArrivalTask", &makeModule<FrameArrivalTask>,
     "ABStream::open() - could not push the frameArrivalModule onto the stream."},
    {"FrameRequestTask", &makeModule<FrameRequestTask>,
     "ABStream::open() - could not push the frameRequestModule onto the stream."},
    {"ABParserTask", &makeModule<ABParserTask>,
     "ABStream::open() - could not push the abParserModule onto the stream."},
    {"ABReceiverTask", &makeModule<ABReceiverTask>,
     "ABStream::open() - could not push the abReceiverModule onto the stream."},
};
const std::size_t NUM_STAGES = sizeof STAGES / sizeof STAGES[0];

}  // namespace

ABStream::ABStream(const TarvexConfig& config) : ACE_Stream<ACE_MT_SYNCH>(), config(config) {}

ABStream::~ABStream() { close(); }

int ABStream::open(void* arg, Module* head, Module* tail) {
  if (tail == nullptr) {
    tail = makeModule<EndTask>("EndTask", config);
    if (tail == nullptr) {
      errno = ENOMEM;
      return -1;
    }
  }
  // Drops the default head and tail of the constructor; the reopened stream ends in
  // the end task, whose threads start here.
  close();
  ACE_Stream<ACE_MT_SYNCH>::open(arg, head, tail);

  Module* modules[NUM_STAGES] = {};
  for (std::size_t i = 0; i < NUM_STAGES; ++i) {
    modules[i] = STAGES[i].make(STAGES[i].name, config);
    if (modules[i] == nullptr) {
      for (std::size_t j = 0; j < i; ++j) delete modules[j];
      errno = ENOMEM;
      return -1;
    }
  }
  for (std::size_t i = 0; i < NUM_STAGES; ++i) {
    if (push(modules[i]) == -1) {
      ZEL_LOG_ERROR("%s", STAGES[i].pushError);
      // The ones not pushed never ran; the failed one is in the stream already and
      // is closed with it.
      for (std::size_t j = i + 1; j < NUM_STAGES; ++j) delete modules[j];
      return -1;
    }
  }
  return 0;
}

int ABStream::stop() {
  // Not the failure and end tasks: a block the submit task failed part way must be
  // filed, or the next start would submit its jobs again.
  for (const char* name : {"ABReceiverTask", "ABParserTask", "FrameRequestTask", "FrameArrivalTask",
                           "CondorSubmitTask"}) {
    Module* const module = find(ACE_TEXT_CHAR_TO_TCHAR(name));
    BasicTask* const task =
        module == nullptr ? nullptr : dynamic_cast<BasicTask*>(module->writer());
    if (task != nullptr) task->hangUpAhead();
  }
  // Closing goes from the head down and waits for each task's threads, so whatever
  // the submit task hands on is queued at the failure task before its hang-up.
  return close();
}

int ABStream::wait() {
  ACE_GUARD_RETURN(ACE_MT_SYNCH::MUTEX, guard, lock_, -1);
  // ACE's own wait has no predicate: a wake-up without a close would end it.
  while (stream_head_ != 0) {
    if (final_close_.wait() == -1) return -1;
  }
  return 0;
}
