// Common base of the FITS translation classes: an error stack with severity and the
// logging base, and the scratch text in which a message is composed.
#pragma once

#include <cstddef>

#include "utilERROR.h"
#include "utilLOG.h"
#include "utilTypes.h"
#include "vrmTypes.h"

// Module and error text of every message the translation classes push.
constexpr const char* ftuMODULE = "ftu";
#define ftuERR_GEN "ftuERR_GEN: %s"

// Bases in this order so that the logging base goes first and the error base last.
class ftuBASE : public utilERROR, public utilLOG {
 public:
  ftuBASE();
  ~ftuBASE() = default;

 protected:
  // Composes errBuf_ (cut to its 255 characters) and returns it.
  const char* Compose(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // snprintf into a fixed text, cut to fit.
  static void Format(char* out, size_t size, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  // Pushes errBuf_ with module "ftu" and "ftuERR_GEN: %s".
  utilSTAT Push(utilERR_SEVERITY severity = utilERR_WARNING);

  char errBuf_[vrmTEXT_SIZE];
};
