// Path resolution of the control-software library.
#pragma once

#include <cstddef>

#include "vrmERROR.h"
#include "vrmTypes.h"

// Expands what path refers to into resolved (size bytes): a leading "~" (alone or
// before "/") becomes $HOME, and every $NAME or ${NAME} the value of that environment
// variable. Nothing else is changed: a relative path stays relative. vrmFAILURE, with
// an error added to error (when given), for a null path, an undefined variable, an
// unclosed "${" or a result that does not fit.
vrmCOMPL_STAT vrmResolvePath(const char* path, char* resolved, size_t size, vrmERROR* error);
