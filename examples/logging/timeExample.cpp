// Logs the current time as an ISO text.
#include <ace/OS_NS_sys_time.h>
#include <ace/Time_Value.h>

#include "ZelLog.h"
#include "ZelTime.h"

int main() {
  // ACE_OS::gettimeofday gives -1 s when the clock cannot be read.
  const ACE_Time_Value now = ACE_OS::gettimeofday();
  char buffer[30];
  ZelTime::asISOTimeString(now, buffer);
  ZEL_LOG_DEBUG("The current date and time: %s.", buffer);
  return 0;
}
