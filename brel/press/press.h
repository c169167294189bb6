// libpress, the compression library: methods chosen by name, run from a byte source
// to a byte sink. The library's state and the coders' tables are process-wide: one
// stream at a time. Failures leave their reason in pr_msg.
#pragma once

#include <cstdint>

#include "gelderMsg.h"

// A byte function: a source fills buffer with up to length bytes and returns the
// count, PR_END_OF_INPUT when it has none left, 0 when asked for none; a sink takes
// length bytes and returns 0 or a negative status.
typedef int (*pfi)(unsigned char* buffer, int length);

constexpr int PR_IN_BUFFER_SIZE = 1024;
// The file sink writes its output in blocks of this size.
constexpr int PR_OUT_BLOCK_SIZE = 1 << 16;

// Statuses of the library's messages.
constexpr int PR_MAX_BITS = -2;
constexpr int PR_END_OF_INPUT = -7;
constexpr int PR_OUTPUT_FILE = -15;
constexpr int PR_NOT_COMPRESSED = -16;
constexpr int PR_NO_MEMORY = -17;
constexpr int PR_CORRUPT = -18;
constexpr int PR_GZIP_ERROR = -19;
constexpr int PR_UNKNOWN_METHOD = -22;
constexpr int PR_NOT_AVAILABLE = -23;

struct LOCAL_PRESS {
  const char* lp_format;
  int lp_nx;
  int lp_ny;
  int lp_smooth;
  bool lp_verbose;
  int lp_scale;
  int lp_infile;
  int lp_outfile;
  // The buffer source's bytes; the file source keeps its read buffer here too.
  unsigned char* lp_in_buf;
  int lp_in_buf_size;
  int lp_in_buf_pos;
  unsigned char lp_in_buffer[PR_IN_BUFFER_SIZE];
  unsigned char* lp_out_buf;
  int lp_out_buf_size;
  int lp_out_buf_pos;
  int lp_out_buf_inc;
};

extern LOCAL_PRESS local_press;
extern char pr_msg[MSG_SIZE];
void pr_format_message(int status, ...);

// Setting up local_press before a stream.
// The file source reads infile (its read buffer emptied), the file sink writes outfile.
void press_set_files(int infile, int outfile);
// The buffer source gives the size bytes of buffer (not copied).
void press_set_in_buffer(unsigned char* buffer, int size);
// The buffer sink starts empty with size bytes, growing by increment. 0 or -17.
int press_set_out_buffer(int size, int increment);
// Frees the buffer sink's bytes.
void press_free_out_buffer();
// The null sink's count back to 0.
void press_reset_count();

int press(pfi source, pfi sink, const char* method);
int unpress(pfi source, pfi sink, const char* method);

int press_file_in(unsigned char* buffer, int length);
int press_buffer_in(unsigned char* buffer, int length);
int press_file_out(unsigned char* buffer, int length);
int press_buffer_out(unsigned char* buffer, int length);
int press_null_out(unsigned char* buffer, int length);
// The file sink collects its bytes: press and unpress flush them when the method
// ends, also on failure; a method run directly is followed by press_file_flush.
// 0 or -15.
int press_file_flush();
// Drops what the file sink holds (press_set_files does, for a new stream).
void press_file_out_reset();

// The uncompressed size of the "GZIP" or "UCMP" stream read from fd (from its
// current offset). 0, or the decoder's negative status.
int unpress_fsize(int fd, int* size, const char* method);

// The methods.
int ux_comp(pfi source, pfi sink);
int ux_uncomp(pfi source, pfi sink);
int gzip_comp(pfi source, pfi sink);
int gzip_uncomp(pfi source, pfi sink);
int none_comp(pfi source, pfi sink);
int none_uncomp(pfi source, pfi sink);
int h_comp(pfi source, pfi sink);
int h_uncomp(pfi source, pfi sink);
int ulda_uncomp(pfi source, pfi sink);

// gzip support: input one byte at a time through char_in (-1 at the end), and the
// running CRC-32.
extern pfi char_in;
extern unsigned char* dbuf;
extern const uint32_t crc_32_tab[256];
int get_byte();
// bytes null: resets the running value and returns 0; else feeds n bytes and returns
// the CRC-32 of everything fed since the reset.
uint32_t updcrc(const unsigned char* bytes, unsigned n);

// The H-transform of the nx x ny image a (element (i, j) at i * ny + j), in place.
void htrans(int* a, int nx, int ny);
// Multiplies the nx x ny coefficients by scale when it is above 1.
void undigitize(int* a, int nx, int ny, int scale);
