#ifndef AB_STREAM_H
#define AB_STREAM_H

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
  virtual ~ABStream();

  ABStream(const ABStream&) = delete;
  ABStream& operator=(const ABStream&) = delete;

  // Builds and starts the pipeline; 0, or -1 (errno ENOMEM on an allocation
  // failure). Modules pushed before a failure keep running until the stream closes.
  virtual int open(void* arg, Module* head = 0, Module* tail = 0);
  // Returns once the stream has been closed; 0, or -1 when the wait itself failed.
  virtual int wait();

 private:
  const TarvexConfig& config;
};

#endif
