#include "CZelUtilsExNoDirCreation.h"

// Out of line: its type information lives in libDravel alone, so a catch in the
// loading executable matches what the use cases raise.
CZelUtilsExNoDirCreation::~CZelUtilsExNoDirCreation() {}
