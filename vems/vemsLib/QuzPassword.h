// The subscription password shared by the data handling server and its clients: the
// first line of the file named by $QUZ_PASSWD_FILE. The file must belong to the real
// user and grant nothing to group or others. The password is never logged.
#pragma once

#include <string>

// 0 and the password; otherwise the status of the report that says why there is none.
int readQuzPassword(std::string& passwd);
