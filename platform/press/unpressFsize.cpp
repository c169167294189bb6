// The uncompressed size of a compressed file: its stream decoded into the null sink.
#include "press.h"

int unpress_fsize(int fd, int* size, const char* method) {
  press_set_files(fd, -1);
  press_reset_count();
  int status = unpress(press_file_in, press_null_out, method);
  if (status < 0) return status;
  *size = local_press.lp_out_buf_pos;
  return 0;
}
