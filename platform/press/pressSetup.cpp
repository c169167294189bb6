// Setting up the library's state before a stream is run.
#include <cstdlib>

#include "press.h"

LOCAL_PRESS local_press;

// Input goes back to the internal buffer, which undoes an earlier press_set_in_buffer; size and
// position of 0 drop bytes left from a previous stream.
void press_set_files(int infile, int outfile) {
  local_press.lp_infile = infile;
  local_press.lp_outfile = outfile;
  local_press.lp_in_buf = local_press.lp_in_buffer;
  local_press.lp_in_buf_size = 0;
  local_press.lp_in_buf_pos = 0;
  press_file_out_reset();
}

// Only the pointer is kept, so the caller's buffer must outlive the reading.
void press_set_in_buffer(unsigned char* buffer, int size) {
  local_press.lp_in_buf = buffer;
  local_press.lp_in_buf_size = size;
  local_press.lp_in_buf_pos = 0;
}

// The old buffer is freed first, even when the allocation then fails. A size of 0 or less leaves a
// null buffer of size 0.
int press_set_out_buffer(int size, int increment) {
  press_free_out_buffer();
  if (size > 0) {
    local_press.lp_out_buf = static_cast<unsigned char*>(malloc(size));
    if (local_press.lp_out_buf == nullptr) {
      pr_format_message(PR_NO_MEMORY);
      return PR_NO_MEMORY;
    }
  }
  local_press.lp_out_buf_size = size > 0 ? size : 0;
  local_press.lp_out_buf_inc = increment;
  return 0;
}

void press_free_out_buffer() {
  free(local_press.lp_out_buf);
  local_press.lp_out_buf = nullptr;
  local_press.lp_out_buf_size = 0;
  local_press.lp_out_buf_pos = 0;
}

void press_reset_count() { local_press.lp_out_buf_pos = 0; }
