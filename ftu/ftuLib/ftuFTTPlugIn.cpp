// Running an external conversion plug-in through the command interpreter.
#include <cstdio>
#include <cstring>

#include "ftuFTT.h"
#include "vrmString.h"

namespace {

// A popen stream, closed once: either by close(), which gives the wait status, or
// when it goes.
class PlugInStream {
 public:
  explicit PlugInStream(const char* command) : stream_(popen(command, "r")) {}
  ~PlugInStream() {
    if (stream_ != nullptr) pclose(stream_);
  }
  PlugInStream(const PlugInStream&) = delete;
  PlugInStream& operator=(const PlugInStream&) = delete;

  FILE* get() const { return stream_; }
  int close() {
    int status = pclose(stream_);
    stream_ = nullptr;
    return status;
  }

 private:
  FILE* stream_;
};

// Reads up to size - 1 bytes until end of file, however many writes the plug-in
// makes, cut at the first line feed; the rest of the output is read and dropped so
// that the plug-in never dies of a broken pipe. Returns the bytes read.
size_t readFirstLine(FILE* stream, char* result, size_t size) {
  size_t length = 0;
  while (length < size - 1) {
    size_t got = std::fread(result + length, 1, size - 1 - length, stream);
    if (got == 0) break;
    length += got;
  }
  result[length] = '\0';
  char drop[4096];
  while (std::fread(drop, 1, sizeof drop, stream) > 0) {
  }
  char* lineFeed = std::strchr(result, '\n');
  if (lineFeed != nullptr) *lineFeed = '\0';
  return length;
}

}  // namespace

utilSTAT ftuFTT::ExecPlugIn(const char* command, char* result) {
  result[0] = '\0';
  Log(3, utilLOG_LOC, "Invoking External Plug-In Conversion Function: %s", command);
  chronometer_.Start("InvokePlugIn");
  std::fflush(nullptr);  // the child must not inherit unwritten output
  PlugInStream stream(command);
  bool failed = false;
  if (stream.get() == nullptr) {
    Compose("Problem occurred invoking External Plug-In Conversion Function: %s", command);
    failed = true;
  } else if (readFirstLine(stream.get(), result, VALUE_SIZE) == 0) {
    stream.close();
    Compose(
        "Problem occurred invoking External Plug-In Conversion Function: %s - Problem "
        "reading from pipe.",
        command);
    failed = true;
  } else {
    const int status = stream.close();
    if (status != 0) {
      Compose(
          "Problem occurred invoking External Plug-In Conversion Function: %s - Plug-In "
          "Exit Code different from 0: %d.",
          command, status);
      failed = true;
    }
  }
  if (failed) {
    Log(1, utilLOG_LOC, "%s", errBuf_);
    Push();
    return FAILURE;
  }
  vrmTrimString(result, "\t\n ");
  Log(3, utilLOG_LOC,
      "Result returned by External Plug-In Conversion Function: |%s|. Execution "
      "Time: %.3fs.",
      result, chronometer_.Stop("InvokePlugIn"));
  return SUCCESS;
}
