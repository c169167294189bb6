// The library's own sources and sinks as the coders' inner loops see them: the input
// in runs of bytes instead of a call for each, and the file sink's block that calls
// of press_file_out would append to. Private to libpress.
#pragma once

#include "press.h"

// The file sink's block and fill; the state of press_file_out, process-wide with it.
struct PR_FILE_SINK {
  unsigned char block[PR_OUT_BLOCK_SIZE];
  int pending;
  bool checked;
  // Where an append must stop: 0 until the descriptor is checked, so that the
  // append tests one value.
  int appendLimit;
};
extern PR_FILE_SINK pr_file_sink;

// The bytes a source still holds in memory, from next to end.
struct PR_INPUT_RUN {
  const unsigned char* next;
  const unsigned char* end;
};

// The block in which the encoder takes the file source's bytes: large enough that
// the system calls cost little beside the coding.
constexpr int PR_FILE_IN_BLOCK_SIZE = 1 << 16;
extern unsigned char pr_file_in_block[PR_FILE_IN_BLOCK_SIZE];

// A source read a byte at a time. The buffer source's bytes are read where it holds
// them, its call made only when they are used up; the file source is asked for a
// block at a time, which it reads straight from the file, in place of a call for
// every byte and a read(2) for every 1024; any other source is called for every byte.
class PressByteInput {
 public:
  explicit PressByteInput(pfi source) : source_(source) {}
  PressByteInput(const PressByteInput&) = delete;
  PressByteInput& operator=(const PressByteInput&) = delete;

  // The next run of bytes and 1, or the source's status when it gave no byte.
  int refill(PR_INPUT_RUN& run) {
    if (source_ == press_buffer_in && local_press.lp_in_buf_pos < local_press.lp_in_buf_size) {
      run.next = local_press.lp_in_buf + local_press.lp_in_buf_pos;
      run.end = local_press.lp_in_buf + local_press.lp_in_buf_size;
      return 1;
    }
    unsigned char* into = source_ == press_file_in ? pr_file_in_block : &byte_;
    int got = source_(into, into == &byte_ ? 1 : PR_FILE_IN_BLOCK_SIZE);
    run.next = into;
    run.end = into + (got > 0 ? got : 0);
    return got > 0 ? 1 : got;
  }

  // The buffer source's position as if the bytes before next had been read one call
  // each: before anything else may look at it.
  void sync(const unsigned char* next, const PR_INPUT_RUN& run) const {
    if (source_ == press_buffer_in && run.next != &byte_) {
      local_press.lp_in_buf_pos = local_press.lp_in_buf_size - static_cast<int>(run.end - next);
    }
  }

 private:
  pfi source_;
  unsigned char byte_ = 0;
};
