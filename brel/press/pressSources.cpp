// The byte sources and sinks over local_press: a file, a memory buffer, or nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pressLocalIo.h"

// The file sink's block: the coders write a byte per call, the file gets 64 KiB.
PR_FILE_SINK pr_file_sink;
unsigned char pr_file_in_block[PR_FILE_IN_BLOCK_SIZE];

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

int outputFailed() {
  pr_format_message(MSG_SYSTEM_ERROR, "output file");
  return PR_OUTPUT_FILE;
}

int writeFully(const unsigned char* bytes, int length) {
  int written = 0;
  while (written < length) {
    ssize_t n = write(local_press.lp_outfile, bytes + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return outputFailed();
    written += static_cast<int>(n);
  }
  return 0;
}

}  // namespace

namespace {

// All but the one byte from the read buffer, out of line as for the sink.
__attribute__((noinline)) int fileInMore(unsigned char* buffer, int length) {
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

}  // namespace

int press_file_in(unsigned char* buffer, int length) {
  // The encoder reads a byte per call: that case first.
  if (length == 1 && local_press.lp_in_buf_pos < local_press.lp_in_buf_size) {
    *buffer = local_press.lp_in_buffer[local_press.lp_in_buf_pos++];
    return 1;
  }
  return fileInMore(buffer, length);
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

namespace {

// Everything but the one-byte append: kept out of line so that the append stays a
// few instructions.
__attribute__((noinline)) int fileOutBlock(unsigned char* buffer, int length) {
  if (length <= 0) return 0;
  if (!pr_file_sink.checked) {
    // A descriptor that cannot be written is reported at the first byte, as an
    // unbuffered write would.
    pr_file_sink.checked = true;
    pr_file_sink.appendLimit = PR_OUT_BLOCK_SIZE;
    int mode = fcntl(local_press.lp_outfile, F_GETFL);
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return outputFailed();
    }
  }
  if (pr_file_sink.pending + length > PR_OUT_BLOCK_SIZE) {
    int status = press_file_flush();
    if (status < 0) return status;
  }
  if (length >= PR_OUT_BLOCK_SIZE) return writeFully(buffer, length);
  memcpy(pr_file_sink.block + pr_file_sink.pending, buffer, length);
  pr_file_sink.pending += length;
  return 0;
}

}  // namespace

int press_file_out(unsigned char* buffer, int length) {
  // The decoder writes a byte per call: that case first.
  if (length == 1 && pr_file_sink.pending < pr_file_sink.appendLimit) {
    pr_file_sink.block[pr_file_sink.pending++] = *buffer;
    return 0;
  }
  return fileOutBlock(buffer, length);
}

int press_file_flush() {
  int count = pr_file_sink.pending;
  pr_file_sink.pending = 0;
  return count > 0 ? writeFully(pr_file_sink.block, count) : 0;
}

void press_file_out_reset() {
  pr_file_sink.pending = 0;
  pr_file_sink.checked = false;
  pr_file_sink.appendLimit = 0;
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
