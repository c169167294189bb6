// The byte sources and sinks over local_press: a file, a memory buffer, or nothing.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "press.h"

namespace {

// read() until count bytes came or the file ended; -1 on an error with nothing read.
int readFully(int fd, unsigned char* buffer, int count) {
  int got = 0;
  while (got < count) {
    ssize_t n = read(fd, buffer + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      pr_format_message(MSG_SYSTEM_ERROR, "input file");
      return got > 0 ? got : -1;
    }
    if (n == 0) break;
    got += static_cast<int>(n);
  }
  return got;
}

int refillReadBuffer() {
  local_press.lp_in_buf = local_press.lp_in_buffer;
  int n = readFully(local_press.lp_infile, local_press.lp_in_buffer, PR_IN_BUFFER_SIZE);
  local_press.lp_in_buf_size = n > 0 ? n : 0;
  local_press.lp_in_buf_pos = 0;
  return local_press.lp_in_buf_size;
}

int giveFromReadBuffer(unsigned char* buffer, int wanted) {
  int left = local_press.lp_in_buf_size - local_press.lp_in_buf_pos;
  int count = wanted < left ? wanted : left;
  if (count <= 0) return 0;
  memcpy(buffer, local_press.lp_in_buffer + local_press.lp_in_buf_pos, count);
  local_press.lp_in_buf_pos += count;
  return count;
}

}  // namespace

int press_file_in(unsigned char* buffer, int length) {
  if (length == 0) return 0;
  if (length < 0) {
    refillReadBuffer();
    return PR_END_OF_INPUT;
  }
  int given = giveFromReadBuffer(buffer, length);
  if (given == length) return length;
  int wanted = length - given;
  if (wanted > PR_IN_BUFFER_SIZE) {
    int n = readFully(local_press.lp_infile, buffer + given, wanted);
    if (n > 0) given += n;
  } else if (refillReadBuffer() > 0) {
    given += giveFromReadBuffer(buffer + given, wanted);
  }
  return given > 0 ? given : PR_END_OF_INPUT;
}

int press_buffer_in(unsigned char* buffer, int length) {
  if (local_press.lp_in_buf_pos >= local_press.lp_in_buf_size) return PR_END_OF_INPUT;
  if (length <= 0) return 0;
  int left = local_press.lp_in_buf_size - local_press.lp_in_buf_pos;
  int count = length < left ? length : left;
  memcpy(buffer, local_press.lp_in_buf + local_press.lp_in_buf_pos, count);
  local_press.lp_in_buf_pos += count;
  return count;
}

int press_file_out(unsigned char* buffer, int length) {
  int written = 0;
  while (written < length) {
    ssize_t n = write(local_press.lp_outfile, buffer + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      pr_format_message(MSG_SYSTEM_ERROR, "output file");
      return PR_OUTPUT_FILE;
    }
    written += static_cast<int>(n);
  }
  return 0;
}

int press_buffer_out(unsigned char* buffer, int length) {
  if (length <= 0) return 0;
  long needed = static_cast<long>(local_press.lp_out_buf_pos) + length;
  if (needed > local_press.lp_out_buf_size || local_press.lp_out_buf == nullptr) {
    long grown = static_cast<long>(local_press.lp_out_buf_size) + local_press.lp_out_buf_inc;
    long size = grown > needed ? grown : needed;
    void* bigger = realloc(local_press.lp_out_buf, size);
    if (bigger == nullptr) {
      pr_format_message(PR_NO_MEMORY);
      return PR_NO_MEMORY;
    }
    local_press.lp_out_buf = static_cast<unsigned char*>(bigger);
    // The recorded size grows by the step even when more was allocated: it stays at
    // or below the allocation, so appends remain inside it.
    local_press.lp_out_buf_size = static_cast<int>(grown);
  }
  memcpy(local_press.lp_out_buf + local_press.lp_out_buf_pos, buffer, length);
  local_press.lp_out_buf_pos += length;
  return 0;
}

int press_null_out(unsigned char*, int length) {
  local_press.lp_out_buf_pos += length;
  return 0;
}
