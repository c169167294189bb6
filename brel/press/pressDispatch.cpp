// Choosing a compression method by its name.
#include <cstring>

#include "press.h"

namespace {

struct METHOD {
  const char* name;
  int (*run)(pfi source, pfi sink);
};

const METHOD pressMethods[] = {
    {"UCMP", ux_comp}, {"HCMP", h_comp}, {"GZIP", gzip_comp}, {"NONE", none_comp}};
// "ULDA" stands only in this table, so press reports it as an unknown method.
const METHOD unpressMethods[] = {{"UCMP", ux_uncomp},
                                 {"HCMP", h_uncomp},
                                 {"ULDA", ulda_uncomp},
                                 {"GZIP", gzip_uncomp},
                                 {"NONE", none_uncomp}};

// N is deduced from the table, so the loop covers exactly its entries. Names must match exactly,
// case included; a null name matches none and is reported as an empty one.
template <size_t N>
int runMethod(const METHOD (&methods)[N], pfi source, pfi sink, const char* method) {
  for (const METHOD& candidate : methods) {
    if (method != nullptr && strcmp(candidate.name, method) == 0) {
      int status = candidate.run(source, sink);
      // What the method gave before it ended, well or not, reaches the file.
      if (sink == press_file_out) {
        int flushed = press_file_flush();
        // The method's own failure outranks the flush's: -18 stays -18, but a status of 5 with a
        // flush of -15 becomes -15.
        if (status >= 0 && flushed < 0) status = flushed;
      }
      // Callers see 0 for every non-negative status.
      return status >= 0 ? 0 : status;
    }
  }
  pr_format_message(PR_UNKNOWN_METHOD, method ? method : "");
  return PR_UNKNOWN_METHOD;
}

}  // namespace

int press(pfi source, pfi sink, const char* method) {
  return runMethod(pressMethods, source, sink, method);
}

int unpress(pfi source, pfi sink, const char* method) {
  return runMethod(unpressMethods, source, sink, method);
}
