// The data client's database login, from the credentials file only.
#pragma once

#include "DravelTypes.h"

// The login of server "ZEBSRV", database "observations", else the first line for that
// server whatever its database; both empty when neither exists. A credentials file
// refused for its mode is told on standard error, once. The login is never shown.
void dravelLookUpLogin(t_expression& ruser, t_expression& rpw);
