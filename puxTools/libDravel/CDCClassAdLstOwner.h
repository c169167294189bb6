// Owns a ClassAd list together with its records and deletes both, once, when it goes
// out of scope; release() hands them on instead.
#pragma once

#include "ClassAd.h"
#include "DravelTypes.h"

class CDCClassAdLstOwner {
 public:
  explicit CDCClassAdLstOwner(t_classadd_lst* plst) : plst_(plst) {}
  ~CDCClassAdLstOwner() {
    if (plst_ == nullptr) return;
    for (classad::ClassAd* ad : *plst_) delete ad;
    delete plst_;
  }
  CDCClassAdLstOwner(const CDCClassAdLstOwner&) = delete;
  CDCClassAdLstOwner& operator=(const CDCClassAdLstOwner&) = delete;

  t_classadd_lst* get() const { return plst_; }
  t_classadd_lst* release() {
    t_classadd_lst* plst = plst_;
    plst_ = nullptr;
    return plst;
  }

 private:
  t_classadd_lst* plst_;
};
