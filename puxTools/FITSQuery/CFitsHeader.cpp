/*
 * Holds the out-of-line body of the virtual destructor, which does nothing itself.
 */
#include "CFitsHeader.h"

CFitsHeader::~CFitsHeader() {}
