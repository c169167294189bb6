// A polymorphic shell around a Hedfits header record. Destroying it leaves the cards
// alone: they belong to the Hedfits calls that made them.
#pragma once

#include "hedfits.h"

class CFitsHeader : public hedfits_header {
 public:
  virtual ~CFitsHeader();
};
