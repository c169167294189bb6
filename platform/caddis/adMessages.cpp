// The archive directory library's pending text and numbered messages.
#include <cstdarg>

#include "ad.h"

char ad_msg[MSG_SIZE];
// Holds the configuration shared by the lookups here and the table units, which read its lists
// directly.
LOCAL_AD local_ad;

namespace {
// The arguments given to ad_format_message must fit these formats, as the compiler does not check
// them: -4 takes an int, the `%s' texts a C string, and -1, -3 and -11 nothing.
const MSG adMsgs[] = {
    {3, "Configuration file '%s' has been opened."},
    {-1, "Error: archive directory library has not been initialized."},
    {-2, "Error: Compression type `%s' is not known."},
    {-3, "Error: parsing configuration file."},
    {-4, "Error: Medium %d is not configured."},
    {-5, "Error: File name `%s' does not give a file id."},
    {-7, "Error: Format type `%s' is not known."},
    {-10, "Error: Medium `%s' is not known."},
    {-11, "Error: Memory allocation failure."},
};
const int adNumMsgs = sizeof adMsgs / sizeof adMsgs[0];
}  // namespace

void ad_format_message(int status, ...) {
  va_list args;
  va_start(args, status);
  msg_vformat(ad_msg, "ad", adNumMsgs, adMsgs, status, args);
  va_end(args);
}
