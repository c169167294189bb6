#pragma once

#include <ace/Module.h>
#include <ace/Stream.h>
#include <ace/Synch_Traits.h>

class TarvexConfig;

// The scheduler's seven tasks as one ordered stream. Tasks never address each other:
// a block goes down the stream and is taken by the first task that accepts its state.
// The tasks start from the tail upwards, so none receives a block before it runs, and
// stop from the head downwards when the stream is closed or destroyed.
class ABStream : public ACE_Stream<ACE_MT_SYNCH> {
 public:
  typedef ACE_Module<ACE_MT_SYNCH> Module;

  explicit ABStream(const TarvexConfig& config);
  ~ABStream() override;

  ABStream(const ABStream&) = delete;
  ABStream& operator=(const ABStream&) = delete;

  // Builds and starts the pipeline; 0, or -1 (errno ENOMEM on an allocation
  // failure). Modules pushed before a failure keep running until the stream closes.
  int open(void* arg, Module* head = 0, Module* tail = 0) override;
  // The stop of the program: no task takes a new block, the block the Condor submit
  // task is working on is finished (submitted and filed, or failed), the failure task
  // files what reached it, and the stream is closed. Blocks in earlier stages stay
  // on disk for the recovery of the next start. The result of the close.
  int stop();
  // Returns once the stream has been closed; 0, or -1 when the wait itself failed.
  int wait() override;

 private:
  const TarvexConfig& config;
};
