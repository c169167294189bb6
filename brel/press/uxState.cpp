#include "uxState.h"

// One stream at a time: the tables are large and allocated once for the process.
UX_STATE ux;
int32_t htab[UX_HSIZE];
uint16_t codetab[UX_HSIZE];
