// The observing-mode statement over the observation schedule, and the parts of an
// observing programme identifier.
#pragma once

#include "DravelTypes.h"

class CDCRequestsMaker {
 public:
  virtual ~CDCRequestsMaker();

  // Replaces rquery with the select of the observing mode of the schedule rows whose
  // programme holds rprog_id and not rtechProgId (no such condition when rtechProgId
  // is empty), and logs it. Executing it is the caller's business.
  void operator()(const t_expression& rprog_id, const t_expression& rtechProgId,
                  t_expression& rquery) const;

 private:
  friend struct CDCRequestsMakerTestAccess;

  // Period, panel, number and run of an identifier such as 076.C-0123(B); the outputs
  // keep their values when it does not split.
  void decomposition(const t_expression& rprog_id, t_matched& rperiodValStr,
                     t_matched& rpanelValStr, t_matched& rnumValStr, t_matched& rrunValStr) const;
  // Both empty when the identifier does not split.
  void fetchIDs(const t_expression& rprog_id, t_expression& robs_id, t_expression& rrun_id) const;
};
