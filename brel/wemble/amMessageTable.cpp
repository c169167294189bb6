/*
 * Turns the library's status codes into text. The table pairs codes with printf formats, and
 * amFormatMessage passes it, with the caller's arguments, to msg_vformat, which gets amMsg as its
 * target. amMsg is a single buffer shared by the whole process, so a caller should use its text
 * before calling the library again.
 */
#include <cstdarg>

#include "am.h"

char amMsg[MSG_SIZE];

// The conversions in a text fix the number, order and types of the arguments for its code: -19
// needs a string, a char and two strings.
const MSG amMsgs[] = {
    {10, "Unable to book media stage."},
    {9, "Configuration file '%s' has been opened."},
    {8, "No devices found."},
    {6, "Unable to find a logcial device for `%s'."},
    {2, "No media type match found."},
    {-1, "Error: Book device table selection type %d is not valid."},
    {-2, "Error: parsing configuration file."},
    {-3, "Error: SYBASE db library reports an error."},
    {-4, "Error: Hulm db library reports an error."},
    {-5, "Error: device get type %d is not valid."},
    {-6, "Error: amFileGet() recieved a 'get next' before a 'select file'."},
    {-7, "Error: File get type %d is not valid."},
    {-8, "Error: File update type %d is not valid."},
    {-9, "Error: Invalid unit name format: %s."},
    {-10, "Error: am library has not been initialized."},
    {-11, "Error: logical device get type %d is not valid."},
    {-12, "Error: Unable to get options for request %d, action %s.\n"},
    {-13, "Error: Media get type %d is not valid."},
    {-14, "Error: Memory allocation failure."},
    {-15, "Error: Could not find staging directory %s\nin table `%s..%s'."},
    {-16, "Error: Unable to unbook device.`%s' Expect to book one device not %d."},
    {-17, "Error: The regular expression library reports an error:\n%s"},
    {-19, "Error: status string for table '%s', status '%c' \nnot available from table : %s..%s."},
    {-20, "Error: Media Type get type %d is not valid."},
    {-21,
     "Error: Unable to convert number appended to `%s' to an integer.\n       Unit root name "
     "used in conversion was `%s.'"},
    {-22, "Error: Get media_units select type %d is not valid."},
    {-23, "Error: Unit update type %d is not valid."},
};
// Derived from the array, so a new entry needs no second change.
const int amNumMsgs = sizeof amMsgs / sizeof amMsgs[0];

// The compiler cannot check the arguments against the format chosen at run time by status; a
// mismatch is undefined behaviour.
void amFormatMessage(int status, ...) {
  va_list args;
  va_start(args, status);
  msg_vformat(amMsg, "am", amNumMsgs, amMsgs, status, args);
  va_end(args);
}
