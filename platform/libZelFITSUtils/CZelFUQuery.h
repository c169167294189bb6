// Selects ClassAd records with a header query (DPR.CATG == "SCIENCE" AND ...): the
// query becomes a requirement record, whose Requirements are evaluated on each
// record. Holds no state.
#pragma once

#include <list>
#include <string>

#include "ClassAd.h"

typedef std::string t_fits_query;
// The records are owned by whoever made the list.
typedef std::list<classad::ClassAd*> t_classadd_lst;

class CZelFUQuery {
 public:
  virtual ~CZelFUQuery();

  // A new list, owned by the caller, of pointers to the very records of the list that
  // satisfy the query, in list order; null when the query does not parse or no record
  // satisfies it. Records that lack a compared keyword are undefined there: every
  // comparison with them fails but "!=".
  t_classadd_lst* query(const t_fits_query& rexpression, const t_classadd_lst& rclassAdLst) const;
};
