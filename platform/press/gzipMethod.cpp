// The "GZIP" method through zlib: one gzip member written; members read until the
// input ends, as gzip does for concatenated files.
#include <zlib.h>

#include "press.h"

namespace {

constexpr int CHUNK = 16384;
constexpr int GZIP_WINDOW = 15 + 16;  // zlib's window with the gzip wrapper

struct ZStream {
  z_stream z{};
  bool deflating;
  bool ready = false;
  explicit ZStream(bool deflate) : deflating(deflate) {
    ready = (deflate ? deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW, 8,
                                    Z_DEFAULT_STRATEGY)
                     : inflateInit2(&z, GZIP_WINDOW)) == Z_OK;
  }
  ~ZStream() {
    if (!ready) return;
    if (deflating)
      deflateEnd(&z);
    else
      inflateEnd(&z);
  }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
};

int zlibError(const z_stream& z, const char* fallback) {
  pr_format_message(PR_GZIP_ERROR, z.msg ? z.msg : fallback);
  return PR_GZIP_ERROR;
}

int drain(z_stream& z, unsigned char* out, pfi sink) {
  int have = CHUNK - static_cast<int>(z.avail_out);
  if (have > 0) {
    int status = sink(out, have);
    if (status < 0) return status;
  }
  z.next_out = out;
  z.avail_out = CHUNK;
  return 0;
}

// The rest of the input after the last member: 0 when it is all zero bytes.
int zeroPaddingOnly(z_stream& z, unsigned char* in, pfi source) {
  for (;;) {
    for (uInt k = 0; k < z.avail_in; ++k) {
      if (z.next_in[k] != 0) {
        pr_format_message(PR_GZIP_ERROR, "trailing garbage after the compressed data");
        return PR_GZIP_ERROR;
      }
    }
    int got = source(in, CHUNK);
    if (got < 0 && got != PR_END_OF_INPUT) return got;
    if (got <= 0) return 0;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(got);
  }
}

}  // namespace

int gzip_comp(pfi source, pfi sink) {
  ZStream stream(true);
  if (!stream.ready) return zlibError(stream.z, "cannot start the compressor");
  z_stream& z = stream.z;
  unsigned char in[CHUNK];
  unsigned char out[CHUNK];
  z.next_out = out;
  z.avail_out = CHUNK;
  int flush = Z_NO_FLUSH;
  do {
    int got = source(in, CHUNK);
    if (got < 0 && got != PR_END_OF_INPUT) return got;
    if (got <= 0) {
      flush = Z_FINISH;
      got = 0;
    }
    z.next_in = in;
    z.avail_in = static_cast<uInt>(got);
    int result;
    do {
      result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) return zlibError(z, "compressor failed");
      int status = drain(z, out, sink);
      if (status < 0) return status;
    } while (z.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  } while (flush != Z_FINISH);
  return 0;
}

int gzip_uncomp(pfi source, pfi sink) {
  ZStream stream(false);
  if (!stream.ready) return zlibError(stream.z, "cannot start the decompressor");
  z_stream& z = stream.z;
  unsigned char in[CHUNK];
  unsigned char out[CHUNK];
  z.next_out = out;
  z.avail_out = CHUNK;
  bool inMember = true;
  bool needInput = true;
  for (;;) {
    if (z.avail_in == 0 && needInput) {
      int got = source(in, CHUNK);
      if (got < 0 && got != PR_END_OF_INPUT) return got;
      if (got <= 0) break;
      z.next_in = in;
      z.avail_in = static_cast<uInt>(got);
    }
    if (!inMember) {
      // After a member only another member or zero padding (a tape's last block) may
      // follow, as gzip -d accepts; anything else is corrupt input.
      if (z.next_in[0] != 0x1f) return zeroPaddingOnly(z, in, source);
      if (inflateReset(&z) != Z_OK) return zlibError(z, "decompressor failed");
      inMember = true;
    }
    int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
        result == Z_STREAM_ERROR)
      return zlibError(z, "invalid compressed data");
    // A full output buffer may leave more output inside zlib without new input.
    bool full = z.avail_out == 0;
    int status = drain(z, out, sink);
    if (status < 0) return status;
    needInput = !full;
    if (result == Z_STREAM_END) {
      inMember = false;
      needInput = true;
    }
  }
  if (inMember) {
    pr_format_message(PR_GZIP_ERROR, "unexpected end of file");
    return PR_GZIP_ERROR;
  }
  return 0;
}
