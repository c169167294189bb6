/*
 * Runs a press or unpress in memory through the library's process-wide buffers, and makes the
 * input data and tool output that tests compare against. Both byte calls take one path: set the
 * input, set the output, clear the message, run the method, copy the result out, free the output
 * buffer. That state is global, so two runs must not overlap. The data generators use seeds, so
 * equal arguments give equal bytes.
 */
#include "PressTestSupport.h"

#include <unistd.h>

#include <random>

#include "ChildProcess.h"
#include "press.h"

namespace presstest {

namespace {
Result run(const std::string& input, const char* method, bool compress) {
  // The input buffer is set through a non-const pointer: this copy supplies it and has to live
  // until the method returns.
  std::string copy = input;
  press_set_in_buffer(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()));
  press_set_out_buffer(0, 1 << 16);
  // Cleared before the run and not after it, so that a caller can still read the message this run
  // left.
  msg_clear(pr_msg);
  int status = compress ? press(press_buffer_in, press_buffer_out, method)
                        : unpress(press_buffer_in, press_buffer_out, method);
  // The bytes are copied here because the buffer they lie in is freed next.
  Result result{status, std::string(reinterpret_cast<char*>(local_press.lp_out_buf),
                                    local_press.lp_out_buf_pos)};
  press_free_out_buffer();
  return result;
}
}  // namespace

Result pressBytes(const std::string& input, const char* method) { return run(input, method, true); }

Result unpressBytes(const std::string& input, const char* method) {
  return run(input, method, false);
}

int runToFile(const std::vector<std::string>& argv, const std::string& outPath) {
  // The child appends to its output file: start from nothing.
  unlink(outPath.c_str());
  unlink((outPath + ".err").c_str());
  testsupport::ChildProcess::Options options;
  options.outputPath = outPath;
  options.errorPath = outPath + ".err";
  testsupport::ChildProcess child(argv, options);
  return child.wait(60000);
}

std::string randomBytes(size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

std::string sampleText(size_t count) {
  static const char* words[] = {"SIMPLE", "=",      "T",          "BITPIX",  "16",    "NAXIS",
                                "2048",   "OBJECT", "'NGC 1365'", "EXPTIME", "300.0", "END"};
  std::mt19937 generator(7);
  std::string text;
  while (text.size() < count) {
    // The modulus is the length of the word list and has to change with it.
    text += words[generator() % 12];
    text += generator() % 9 == 0 ? '\n' : ' ';
  }
  // The last word or separator may overshoot count; the cut makes the size exact.
  text.resize(count);
  return text;
}

}  // namespace presstest
