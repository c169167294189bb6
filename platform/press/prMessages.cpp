// The compression library's pending text and numbered messages.
#include <cstdarg>

#include "press.h"

char pr_msg[MSG_SIZE];

namespace {
const MSG prMsgs[] = {
    {PR_MAX_BITS, "Error: Compressed data uses more than %d bits."},
    {PR_END_OF_INPUT, "Error: End of input."},
    {PR_OUTPUT_FILE, "Error: Output file could not be written."},
    {PR_NOT_COMPRESSED, "Error: Input is not in compressed format."},
    {PR_NO_MEMORY, "Error: Memory allocation failure."},
    {PR_CORRUPT, "Error: Compressed data is corrupt."},
    {PR_GZIP_ERROR, "Error: gzip data: %s."},
    {PR_UNKNOWN_METHOD, "Error: Compression method `%s' is not known."},
    {PR_NOT_AVAILABLE, "Error: Compression method `%s' is not available here."},
};
// The count comes from the table itself, so a new row needs no second edit.
const int prNumMsgs = sizeof prMsgs / sizeof prMsgs[0];
}  // namespace

// The arguments after status must fit the conversions in that status's text in prMsgs: an int for
// PR_MAX_BITS, a C string for PR_GZIP_ERROR, none for PR_CORRUPT.
void pr_format_message(int status, ...) {
  va_list args;
  va_start(args, status);
  msg_vformat(pr_msg, "pr", prNumMsgs, prMsgs, status, args);
  va_end(args);
}
