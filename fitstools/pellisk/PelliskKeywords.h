#pragma once

#include "PelliskConfig.h"

// Writes the ancillary-product marks and every configured card into the packed file:
// 0 on success, the cfitsio status when a call failed, -1 for a card of unknown type.
int add_qc_keywords(const char* outputPath, const multiExtensionHeader& headers);
