// The library's own sources and sinks as the coders' inner loops see them: the bytes
// a call of press_file_in or press_buffer_in would give one at a time, and the file
// sink's block that a call of press_file_out would append to. Private to libpress.
#pragma once

#include <cstring>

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

// A source read a byte per call. Where it is the file or buffer source, the bytes its
// calls would give are read from its buffer and its call made only when that is
// empty; any other source is called for every byte.
class PressByteInput {
 public:
  explicit PressByteInput(pfi source)
      : source_(source),
        held_(source == press_file_in ? local_press.lp_in_buffer : nullptr),
        buffered_(source == press_file_in || source == press_buffer_in) {}
  PressByteInput(const PressByteInput&) = delete;
  PressByteInput& operator=(const PressByteInput&) = delete;

  // The next run of bytes and 1, or the source's status when it gave no byte.
  int refill(PR_INPUT_RUN& run) {
    if (buffered_ && local_press.lp_in_buf_pos < local_press.lp_in_buf_size) {
      const unsigned char* bytes = held_ != nullptr ? held_ : local_press.lp_in_buf;
      run.next = bytes + local_press.lp_in_buf_pos;
      run.end = bytes + local_press.lp_in_buf_size;
      return 1;
    }
    int got = source_(&byte_, 1);
    run.next = &byte_;
    run.end = &byte_ + (got == 1 ? 1 : 0);
    return got;
  }

  // The source's position as if the bytes before next had been read one call each:
  // before anything else may look at it.
  void sync(const unsigned char* next, const PR_INPUT_RUN& run) const {
    if (buffered_ && run.next != &byte_) {
      local_press.lp_in_buf_pos = local_press.lp_in_buf_size - static_cast<int>(run.end - next);
    }
  }

 private:
  pfi source_;
  const unsigned char* held_;  // the file source's buffer; null for lp_in_buf
  bool buffered_;
  unsigned char byte_ = 0;
};

// count bytes to the file sink as count one-byte calls of press_file_out would give
// them: copied into its block while they fit, else byte by byte through the call.
// 0 or the sink's status.
inline int pressFileOutBytes(unsigned char* bytes, int count) {
  PR_FILE_SINK& sink = pr_file_sink;
  if (sink.pending + count <= sink.appendLimit) {
    memcpy(sink.block + sink.pending, bytes, count);
    sink.pending += count;
    return 0;
  }
  for (int k = 0; k < count; ++k) {
    int status = press_file_out(bytes + k, 1);
    if (status < 0) return status;
  }
  return 0;
}
