// The database wrapper's numbered messages and its pending text.
#pragma once

#include "gelderMsg.h"

// Filled by the wrapper when it fails or reports; callers append it to their own
// message and clear it.
extern char db_msg[MSG_SIZE];

extern const MSG db_msgs[];
extern const int db_num_msgs;

// Formats message status into db_msg, and into the wrapper's log file when one is open.
void db_format_message(int status, ...);
