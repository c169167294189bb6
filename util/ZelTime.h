#pragma once

#include <ace/Time_Value.h>

#include <string>

// Text forms of a time value.
namespace ZelTime {

// Local date and time in the process's time zone: YYYY-MM-DDTHH:MM:SS.uuuuuu (26
// characters for years 1000 to 9999). When the local-time conversion fails the date
// and time fields read 0000-00-00T00:00:00.
std::string asISOTimeString(const ACE_Time_Value& timeValue);
// The same text in timeString, which holds 27 bytes: at most 26 characters and the
// terminating zero are written, whatever the year. Returns timeString.
char* asISOTimeString(const ACE_Time_Value& timeValue, char* timeString);
// Seconds in decimal, ".", microseconds in 6 digits.
std::string asUnixTimeString(const ACE_Time_Value& timeValue);

}  // namespace ZelTime
